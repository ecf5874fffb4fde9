// Every frame of the animated scenes in headless Chromium, against
// morvane-preview (frames.mjs).
//   MORVANE_PLAYGROUND=playground.html MORVANE_PREVIEW=morvane-preview node --test frames.test.mjs
import {missing, openPage} from './browser.mjs';
import {frameTests} from './frames.mjs';
import {pagePath, reasonToSkip} from './exactness.mjs';

const reason = await reasonToSkip(missing);
if (reason) console.log(`# skipped: ${reason}`);
frameTests({reason, open: () => openPage(pagePath)});
