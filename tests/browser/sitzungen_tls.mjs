// Browser test of the session cookie behind nginx with TLS: isapihost in
// browser scope trusts the nginx in front of it (--trusted-proxy, the address
// nginx reaches it from),
// set up from the shipped configuration (CONF); Chromium logs in over HTTPS
// and gets the cookie with Secure, is served over HTTPS with it, and the same
// host reached directly over plain HTTP sets the cookie without Secure.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node sitzungen_tls.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR CONF
import assert from 'node:assert/strict';

import { STEP_TIMEOUT_MS, logIn, makeDemoCatalogue, requireParts, startSite, stopSite } from './harness.mjs';
import { PROXY_ADDRESS, requireNginx, startNginx, stopNginx } from './nginx.mjs';

const [isapihost, extension, qornadmin, siteDir, , nginxConf] = process.argv.slice(2);
const { chromium, chromiumPath } = await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin],
    ['the nginx configuration', nginxConf]]);
requireNginx();

const demo = makeDemoCatalogue(qornadmin);
const site = await startSite({ isapihost, extension, siteDir, chromium, chromiumPath,
  hostArguments: ['--login-scope', 'browser', '--trusted-proxy', PROXY_ADDRESS] }, demo);
let proxy = null;
let failed = false;

async function newBrowser(options = {}) {
  const context = await site.browser.newContext({ viewport: { width: 1366, height: 768 }, ...options });
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  return { context, page };
}

try {
  proxy = await startNginx({ conf: nginxConf, scratch: demo.scratch, siteDir,
    hostPort: Number(new URL(site.base).port) });
  const secureBase = `https://127.0.0.1:${proxy.httpsPort}/qornarchiv`;
  // The test's own certificate, made by nginx.mjs.
  const overTls = await newBrowser({ ignoreHTTPSErrors: true });
  assert.equal(await logIn(overTls.page, secureBase, demo, demo.password), '/qornarchiv/qorn.html');
  const [cookie, ...more] = await overTls.context.cookies();
  assert.equal(more.length, 0, 'one cookie');
  assert.equal(cookie.name, 'qorn_sitzung');
  assert.equal(cookie.secure, true, 'Secure behind TLS');
  assert.equal(cookie.httpOnly, true, 'HttpOnly');
  assert.equal(cookie.sameSite, 'Strict', 'SameSite=Strict');
  await overTls.page.goto(`${secureBase}/qornisapi.dll?Kommando=PersonSuchenAuswaehlen&Nummer=15`);
  assert.ok((await overTls.page.evaluate(() => document.body.innerText)).includes('Ssarkath'),
    'served over HTTPS with its cookie');
  console.log('ok - behind nginx over HTTPS the session cookie is Secure, HttpOnly and SameSite=Strict');

  const plain = await newBrowser();
  assert.equal(await logIn(plain.page, site.base, demo, demo.password), '/qornarchiv/qorn.html');
  const [plainCookie] = await plain.context.cookies();
  assert.equal(plainCookie.secure, false, 'not Secure over plain HTTP');
  console.log('ok - the same host over plain HTTP sets it without Secure');
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.stack || error.message}`);
} finally {
  if (proxy && await stopNginx(proxy.child) !== 0) {
    failed = true;
    console.error('not ok - nginx did not exit cleanly');
  }
  if (!await stopSite(site)) failed = true;
  demo.remove();
}
process.exit(failed ? 1 : 0);
