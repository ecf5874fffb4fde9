// The exactness cases and the animated scenes' frames again in Firefox
// (Debian's firefox-esr), driven through WebDriver BiDi: another browser's
// WebAssembly engine, canvas, text decoding and zlib, the same pictures on
// every pixel.
//   MORVANE_PLAYGROUND=playground.html MORVANE_PREVIEW=morvane-preview node --test firefox.test.mjs
import {missingFirefox, openFirefox, servePage} from './browser.mjs';
import {cases} from './cases.mjs';
import {exactnessTests, pagePath, reasonToSkip} from './exactness.mjs';
import {frameTests} from './frames.mjs';

const reason = await reasonToSkip(missingFirefox);
if (reason) console.log(`# skipped: ${reason}`);
exactnessTests({cases, reason, open: (address) => openFirefox(address), serve: servePage});
frameTests({reason, open: () => openFirefox(pagePath)});
