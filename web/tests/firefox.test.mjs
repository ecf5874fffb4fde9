// The exactness cases again in Firefox (Debian's firefox-esr), driven
// through WebDriver BiDi: another browser's WebAssembly engine, canvas and
// text decoding, the same pictures on every pixel.
//   MORVANE_PLAYGROUND=playground.html MORVANE_PREVIEW=morvane-preview node --test firefox.test.mjs
import {missingFirefox, openFirefox, servePage} from './browser.mjs';
import {cases} from './cases.mjs';
import {exactnessTests, reasonToSkip} from './exactness.mjs';

const reason = await reasonToSkip(missingFirefox);
if (reason) console.log(`# skipped: ${reason}`);
exactnessTests({cases, reason, open: (address) => openFirefox(address), serve: servePage});
