// Kept connections behind nginx: isapihost with --extension-keep-alive behind
// nginx set up from the shipped configuration (CONF); several extension pages
// fetched through nginx over HTTPS, each on a connection of its own to nginx,
// all reach the host over one connection that nginx keeps (the host's sockets
// with nginx's address as their peer, counted with ss).
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node nginx_keep_alive.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR CONF
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

import { makeDemoCatalogue, requireParts, skip, startHost, stopHost } from './harness.mjs';
import { PROXY_ADDRESS, fetchOnce, requireNginx, startNginx, stopNginx } from './nginx.mjs';

const [isapihost, extension, qornadmin, siteDir, , nginxConf] = process.argv.slice(2);
await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin],
    ['the nginx configuration', nginxConf]]);
requireNginx();
if (spawnSync('ss', ['-V']).status !== 0) skip('ss is not installed');

// Pages fetched one after the other; each would take a connection to the
// host of its own if nginx kept none.
const PAGES = 6;

// The host's sockets whose peer is nginx: connected, closing or closed and
// waiting (TIME_WAIT), so that every connection nginx opened counts.
function connectionsFromNginx(hostPort) {
  const run = spawnSync('ss', ['-Htan', `sport = :${hostPort}`], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ss failed: ${run.stderr}`);
  return run.stdout.split('\n').filter((line) => {
    const fields = line.trim().split(/\s+/);
    return fields.length >= 5 && fields[4].startsWith(`${PROXY_ADDRESS}:`);
  }).length;
}

const demo = makeDemoCatalogue(qornadmin);
let host = null;
let proxy = null;
let failed = false;
try {
  const started = await startHost({ isapihost, extension, siteDir, namesFile: demo.namesFile,
    scratch: demo.scratch, hostArguments: ['--trusted-proxy', PROXY_ADDRESS, '--extension-keep-alive'] });
  host = started.child;
  proxy = await startNginx({ conf: nginxConf, scratch: demo.scratch, siteDir, hostPort: started.port });
  const url = `https://127.0.0.1:${proxy.httpsPort}/qornarchiv/qornisapi.dll?Kommando=PersonSuchenAuswaehlen&Nummer=15`;
  for (let i = 0; i < PAGES; ++i) {
    const { status, body } = await fetchOnce(url, proxy.certificate);
    assert.equal(status, 200, `page ${i}`);
    assert.ok(body.endsWith('</BODY></HTML>'), `page ${i} whole`);
  }
  assert.equal(connectionsFromNginx(started.port), 1, 'one connection from nginx to the host');
  console.log(`ok - ${PAGES} pages through nginx reach the host over one kept connection`);
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.stack || error.message}`);
} finally {
  if (proxy && await stopNginx(proxy.child) !== 0) {
    failed = true;
    console.error('not ok - nginx did not exit cleanly');
  }
  if (host && await stopHost(host) !== 0) {
    failed = true;
    console.error('not ok - isapihost did not exit cleanly');
  }
  demo.remove();
}
process.exit(failed ? 1 : 0);
