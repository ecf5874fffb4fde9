// The page's pictures and printed lines equal morvane-preview's for every
// case, pixel for pixel, in headless Chromium; the page served as
// scripts/playground serves it (the other browser test opens it from disk).
//   MORVANE_PLAYGROUND=playground.html MORVANE_PREVIEW=morvane-preview node --test exact.test.mjs
import {missing, openPage, servePage} from './browser.mjs';
import {cases} from './cases.mjs';
import {exactnessTests, reasonToSkip} from './exactness.mjs';

const reason = await reasonToSkip(missing);
if (reason) console.log(`# skipped: ${reason}`);
exactnessTests({cases, reason, open: (address) => openPage(address), serve: servePage});
