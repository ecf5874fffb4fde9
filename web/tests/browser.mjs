// Headless Chromium from the system (Playwright's own browser download is
// never used) with the page opened from disk, as an author would open it.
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
export async function skipReason(pagePath) {
  const reason = !pagePath ? 'MORVANE_PLAYGROUND names the page'
    : !fs.existsSync(pagePath) ? `${pagePath} is not built` : await missing();
  if (reason) console.log(`# skipped: ${reason}`);
  return reason;
}

export function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], {encoding: 'utf8'}).trim() || null;
    } catch {
      // not this one
    }
  }
  return null;
}

// Opens `page` (a file path, or an address) in a fresh browser; `errors`
// collects every console error and uncaught exception the page reports.
export async function openPage(pagePath, query = '') {
  const {chromium} = await import('playwright-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, args, acceptDownloads: true,
    viewport: {width: 1280, height: 900},
  });
  const page = context.pages()[0] || await context.newPage();
  const address = (/^https?:/.test(pagePath) ? pagePath : pathToFileURL(pagePath).href) + query;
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
