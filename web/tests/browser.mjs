// Headless Chromium and Firefox from the system (no browser is ever
// downloaded) with the page opened from disk, as an author would open it.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

// The reason the browser tests cannot run here, or null.
export async function missing() {
  try {
    await import('playwright-core');
  } catch {
    return 'playwright-core is not installed (run npm ci in web/)';
  }
  if (!chromiumPath()) return 'Chromium is not installed (apt-get install chromium)';
  return null;
}

// Why the tests of the page at `pagePath` (MORVANE_PLAYGROUND) cannot run
// here, or null; printed as the line ctest takes for a skip.
export async function skipReason(pagePath, browserMissing = missing) {
  const reason = !pagePath ? 'MORVANE_PLAYGROUND names the page'
    : !fs.existsSync(pagePath) ? `${pagePath} is not built` : await browserMissing();
  if (reason) console.log(`# skipped: ${reason}`);
  return reason;
}

// The reason the Firefox tests cannot run here, or null.
export async function missingFirefox() {
  try {
    await import('puppeteer-core');
  } catch {
    return 'puppeteer-core is not installed (run npm ci in web/)';
  }
  if (!firefoxPath()) return 'Firefox is not installed (apt-get install firefox-esr)';
  return null;
}

function installed(names) {
  for (const name of names) {
    try {
      return execFileSync('which', [name], {encoding: 'utf8'}).trim() || null;
    } catch {
      // not this one
    }
  }
  return null;
}

export const chromiumPath = () => installed(['chromium', 'chromium-browser']);
export const firefoxPath = () => installed(['firefox-esr', 'firefox']);

const addressOf = (pagePath, query) => (/^https?:/.test(pagePath) ? pagePath : pathToFileURL(pagePath).href) + query;

// Opens `page` (a file path, or an address) in a fresh browser; `errors`
// collects every console error and uncaught exception the page reports.
// `initScript` (a function, given `initArg`) runs in the page before any
// script of its own.
export async function openPage(pagePath, query = '', {initScript, initArg, viewport = {width: 1280, height: 900}} = {}) {
  const {chromium} = await import('playwright-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, args, acceptDownloads: true, viewport,
  });
  const page = context.pages()[0] || await context.newPage();
  const address = addressOf(pagePath, query);
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  // No request may leave the page: everything it needs is inside it.
  const requests = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url === address || /^(file|data|blob):/.test(url)) return route.continue();
    requests.push(url);
    return route.abort();
  });
  if (initScript) await page.addInitScript(initScript, initArg);
  await page.goto(address);
  await page.evaluate(() => window.morvanePlayground.ready);
  return {
    page, errors, requests,
    async close() {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The same in headless Firefox, driven through WebDriver BiDi; `page` is a
// puppeteer-core page, whose evaluate() takes one argument as Playwright's
// does.  Requests that leave the page are recorded (not stopped).
export async function openFirefox(pagePath, query = '') {
  const {default: puppeteer} = await import('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: firefoxPath(), headless: true, userDataDir: profile,
    defaultViewport: {width: 1280, height: 900},
  });
  try {
    const page = (await browser.pages())[0] || await browser.newPage();
    const address = addressOf(pagePath, query);
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    const requests = [];
    page.on('request', (request) => {
      const url = request.url();
      if (url !== address && !/^(file|data|blob|about):/.test(url)) requests.push(url);
    });
    await page.goto(address);
    await page.evaluate(() => window.morvanePlayground.ready);
    return {
      page, errors, requests,
      async close() {
        await browser.close();
        fs.rmSync(profile, {recursive: true, force: true});
      },
    };
  } catch (error) {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
    throw error;
  }
}

// Adds pictures ({name: bytes}) to the page as if dropped there; the
// module's error for each, '' where it took the picture.
export async function addImages(page, files) {
  const errors = {};
  for (const [name, bytes] of Object.entries(files)) {
    const added = await page.evaluate(([n, text]) => {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      return window.morvanePlayground.addImage(n, bytes);
    }, [name, Buffer.from(bytes).toString('base64')]);
    errors[name] = added.error;
  }
  return errors;
}

// Serves the page as scripts/playground does; resolves to its address and a
// function that stops the server.
export function servePage(pagePath) {
  const server = spawn(process.execPath, [path.join(path.dirname(new URL(import.meta.url).pathname), '../serve.mjs'),
    pagePath, '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (data) => {
      out += data;
      const found = out.match(/http:\/\/\S+/);
      if (found) resolve({address: found[0], stop: () => server.kill()});
    });
    server.on('exit', (code) => reject(new Error(`serve.mjs stopped (${code}) before it served: ${out}`)));
  });
}
