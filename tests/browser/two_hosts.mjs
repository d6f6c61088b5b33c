// Browser test of two hosts behind nginx, set up from the shipped
// configuration for two hosts (CONF, packaging/nginx-qorn-two-hosts.conf),
// both on one PostgreSQL catalogue made by db/postgres-setup, both with
// extension keep-alive as the configuration's comments ask, each logged in
// process-wide directly; one of them is killed in the middle:
//   Chromium reads a person and adds a planet through nginx while both serve;
//   with a person page and a save waiting in each host (the catalogue's
//   tables locked from outside, so that both are in flight), the second host
//   is killed: its page is answered by the first host, its save gets nginx's
//   502 and is stored nowhere, as it was not repeated; the first host's save
//   is stored once;
//   while it is gone, many clients' pages are all served and their saves all
//   stored, each once, and Chromium reads and saves as before;
//   its health page refuses the connection while it is gone and answers 200
//   once it is started again on its address, and then it gets requests from
//   nginx again.
// Exits 77 (skipped) when a part it needs is missing from the build or machine.
//
// Usage: node two_hosts.mjs ISAPIHOST QORNISAPI_SO QORNADMIN SITE_DIR ARTEFACT_DIR CONF POSTGRES_SETUP
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { join } from 'node:path';

import { STEP_TIMEOUT_MS, requireParts, startHost, stopHost } from './harness.mjs';
import { PROXY_ADDRESS, requireNginx, startNginx, stopNginx } from './nginx.mjs';
import { makePostgresDemoCatalogue, requirePostgresCluster } from './postgres_catalogue.mjs';
import { SiteTab, linkTo } from './site_tab.mjs';

const [isapihost, extension, , siteDir, , nginxConf, postgresSetup] = process.argv.slice(2);
const { chromium, chromiumPath } = await requireParts(
  [['isapihost', isapihost], ['the extension', extension], ['the nginx configuration', nginxConf],
    ['db/postgres-setup', postgresSetup]]);
requireNginx();
requirePostgresCluster();

const EXTENSION = '/qornarchiv/qornisapi.dll';
// A demo person whose detail page names him, and the answer of a stored save.
const PERSON = { number: 15, name: 'Ssarkath' };
const SAVED = '<BIG>Eintrag gespeichert</BIG>';
const PAGE_END = '</BODY></HTML>';
// Clients reading and adding at once while one host is gone, and for how long:
// more clients than either host's connections nginx keeps idle, a few seconds
// of pages on a loaded two-core machine.
const CLIENTS = 8;
const LOAD_MS = 2000;
// The shipped fail_timeout (10 s) leaves the restarted host out at most that
// long; the rest is slack for a loaded machine.
const PUT_BACK_MS = 30000;
const POLL_MS = 50;

const demo = makePostgresDemoCatalogue(process.env.QORN_PG_ENV, postgresSetup);
const hostArguments = ['--trusted-proxy', PROXY_ADDRESS, '--extension-keep-alive'];
const started = (name, listen) => startHost({ isapihost, extension, siteDir, namesFile: demo.namesFile,
  scratch: demo.scratch, hostArguments, listen, accessLog: join(demo.scratch, `${name}-access.log`) });

let hosts = [];
let proxy = null;
let browser = null;
let lock = null;
let watch = null;
let failed = false;

// One request without a browser, straight to a host or through nginx;
// resolves with the status and the body as the page's bytes (Windows-1252).
function send(url, { method = 'GET', body, agent, ca } = {}) {
  const client = url.startsWith('https:') ? https : http;
  return new Promise((resolve, reject) => {
    const headers = body === undefined ? {}
      : { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) };
    const request = client.request(url, { method, headers, agent, ca }, (response) => {
      let text = '';
      response.setEncoding('latin1');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body: text }));
      response.on('error', reject);
    });
    request.on('error', reject);
    request.setTimeout(STEP_TIMEOUT_MS, () => request.destroy(new Error(`no answer from ${url}`)));
    request.end(body);
  });
}

// The process-wide login of the host on PORT, sent to it directly.
async function logInDirectly(port) {
  const form = new URLSearchParams({ Kommando: 'Anmelden', Servername: demo.dataSource,
    Nutzer: demo.user, Passwort: demo.password });
  const answer = await send(`http://127.0.0.1:${port}${EXTENSION}`, { method: 'POST', body: form.toString() });
  assert.ok(answer.body.includes('qorn.html'), `the host on ${port} is logged in`);
}

async function until(what, condition, patience = STEP_TIMEOUT_MS) {
  const deadline = Date.now() + patience;
  while (!await condition()) {
    if (Date.now() > deadline) throw new Error(`waited in vain for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

// The planets whose name starts with PREFIX: name -> how many rows carry it.
function storedPlanets(prefix) {
  const rows = demo.sql('qorn',
    `select bezeichnung, count(*) from planeten where bezeichnung like '${prefix}%' group by bezeichnung`);
  return new Map(rows.split('\n').filter((line) => line !== '').map((line) => {
    const [name, count] = line.split('|');
    return [name, Number(count)];
  }));
}

function addForm(name) {
  return new URLSearchParams({ Kommando: 'PlanetHinzufuegenSpeichern', NummerFeld: '', BezeichnungFeld: name,
    KlasseFeld: 'N', QuadrantFeld: 'B', KlimaFeld: '', MondeFeld: '0' }).toString();
}

const personQuery = `?Kommando=PersonSuchenAuswaehlen&Nummer=${PERSON.number}`;
const isPersonPage = (answer) => answer.status === 200 && answer.body.includes(PERSON.name) &&
  answer.body.endsWith(PAGE_END);
const isSaved = (answer) => answer.status === 200 && answer.body.includes(SAVED);

// Chromium reads the person and adds the planet NAME through nginx.
async function readAndAddInBrowser(tab, name) {
  await tab.openStartPage();
  await tab.openLink(linkTo('PersonSuchenAuswaehlen', PERSON.number));
  assert.ok((await tab.shown()).text.includes(PERSON.name), 'the person page is served');
  await tab.press('PlanetHinzufuegen');
  await tab.frame.fill('#BezeichnungFeld', name);
  await tab.clickSave('PlanetSpeichern');
  assert.ok((await tab.shown()).text.includes('Eintrag gespeichert'), 'the save is stored');
  assert.deepEqual([...storedPlanets(name)], [[name, 1]], `${name} is stored once`);
}

try {
  hosts = [await started('first'), await started('second')];
  for (const host of hosts) await logInDirectly(host.port);
  proxy = await startNginx({ conf: nginxConf, scratch: demo.scratch, siteDir,
    hostPorts: hosts.map((host) => host.port) });
  const base = `https://127.0.0.1:${proxy.httpsPort}`;
  const agent = new https.Agent({ keepAlive: true, maxSockets: CLIENTS });
  const throughNginx = (options) => send(`${base}${EXTENSION}${options.query ?? ''}`,
    { ...options, agent, ca: proxy.certificate });

  browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
    args: ['--no-sandbox', '--disable-gpu'] });
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, ignoreHTTPSErrors: true });
  const tab = new SiteTab(await context.newPage(), `${base}/qornarchiv`);
  await readAndAddInBrowser(tab, 'Zweihost-Browser-vorher');
  console.log('ok - through nginx Chromium reads a person and adds a planet while both hosts serve');

  // Locked from outside, every save waits for the planets and every person
  // page for the persons: sent one after the other, the two saves and the
  // two pages each land one on either host (nginx takes turns), and stay in
  // flight there until the lock goes.
  // A second session counts the waiting ones: within the lock's transaction
  // the server would show the same picture of its sessions every time.
  lock = demo.session('qorn');
  watch = demo.session('qorn');
  await lock.run('BEGIN; LOCK TABLE personen, planeten IN ACCESS EXCLUSIVE MODE;');
  const waitingInDatabase = async () => Number(await watch.run(
    "select count(*) from pg_stat_activity where datname = current_database() and wait_event_type = 'Lock';"));
  const trapped = [];
  for (const [i, request] of [
    { method: 'POST', body: addForm('Zweihost-Flug-1') }, { method: 'POST', body: addForm('Zweihost-Flug-2') },
    { query: personQuery }, { query: personQuery }].entries()) {
    trapped.push(throughNginx(request).catch((error) => ({ status: 0, body: error.message })));
    await until(`request ${i + 1} to wait in the database`, async () => await waitingInDatabase() > i);
  }
  const second = hosts[1];
  const killed = new Promise((resolve) => second.child.once('exit', resolve));
  process.kill(second.child.pid, 'SIGKILL');
  await killed;
  await lock.run('ROLLBACK;');
  const [firstSave, secondSave, ...pages] = await Promise.all(trapped);
  for (const page of pages) assert.ok(isPersonPage(page), `the page in flight is served: ${page.status}`);
  const saves = [['Zweihost-Flug-1', firstSave], ['Zweihost-Flug-2', secondSave]];
  const stored = storedPlanets('Zweihost-Flug-');
  const outcome = ([, answer]) => (isSaved(answer) ? 'saved' : String(answer.status));
  assert.deepEqual(saves.map(outcome).sort(), ['502', 'saved'],
    "the first host's save is stored, the killed host's answers 502 and is not sent to the first");
  const savedName = saves.find((save) => outcome(save) === 'saved')[0];
  assert.deepEqual([...stored], [[savedName, 1]], 'the saved one is stored once, the other nowhere');
  console.log('ok - a host killed with a page and a save in flight: the page is served by the other host, ' +
    'the save answers 502 and is not repeated');

  // The second host is gone: every page is served, every save stored once.
  const answers = { pages: [], saves: [] };
  const deadline = Date.now() + LOAD_MS;
  await Promise.all([...Array(CLIENTS).keys()].map(async (client) => {
    for (let n = 0; Date.now() < deadline; ++n) {
      answers.pages.push(await throughNginx({ query: personQuery }));
      const name = `Zweihost-Last-${client}-${n}`;
      answers.saves.push([name, await throughNginx({ method: 'POST', body: addForm(name) })]);
    }
  }));
  const unserved = answers.pages.filter((page) => !isPersonPage(page));
  assert.equal(unserved.length, 0, `pages not served: ${unserved.map((page) => page.status).join(', ')}`);
  const unsaved = answers.saves.filter(([, answer]) => !isSaved(answer));
  assert.equal(unsaved.length, 0, `saves not stored: ${unsaved.map(([name, answer]) => `${name} ${answer.status}`)}`);
  assert.deepEqual([...storedPlanets('Zweihost-Last-')].sort(),
    answers.saves.map(([name]) => [name, 1]).sort(), 'every save stored once');
  await readAndAddInBrowser(tab, 'Zweihost-Browser-nachher');
  console.log(`ok - with one host gone ${answers.pages.length} pages are served and ` +
    `${answers.saves.length} saves stored once each; Chromium reads and saves as before`);

  // What a monitor sees on the host's health page: no connection while it is
  // gone, 200 once it serves again. Started again where it listened and
  // logged in, the host gets nginx's requests again once its fail_timeout is
  // over.
  const health = () => send(`http://127.0.0.1:${second.port}/healthz`)
    .catch((error) => ({ status: 0, body: error.code }));
  assert.deepEqual(await health(), { status: 0, body: 'ECONNREFUSED' }, 'the gone host refuses');
  hosts[1] = await started('second-again', `127.0.0.1:${second.port}`);
  await logInDirectly(hosts[1].port);
  assert.equal((await health()).status, 200, 'the host started again is healthy');
  const againLog = join(demo.scratch, 'second-again-access.log');
  await until('nginx to send the restarted host a page', async () => {
    const page = await throughNginx({ query: personQuery });
    assert.ok(isPersonPage(page), `the page is served: ${page.status}`);
    // Its own login came as a POST; a GET of the page came through nginx.
    return existsSync(againLog) && readFileSync(againLog, 'utf8').includes(`"GET ${EXTENSION} `);
  }, PUT_BACK_MS);
  console.log('ok - the gone host\'s health page refuses, started again it says 200 and gets requests from nginx again');
  agent.destroy();
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.stack || error.message}`);
} finally {
  for (const session of [lock, watch]) {
    if (session && await session.close() !== 0) console.error('note: a psql session ended with an error');
  }
  if (browser) await browser.close();
  if (proxy && await stopNginx(proxy.child) !== 0) {
    failed = true;
    console.error('not ok - nginx did not exit cleanly');
  }
  for (const host of hosts) {
    // The second host was killed on purpose; the one started again must stop cleanly.
    if (host.child.signalCode === 'SIGKILL') continue;
    const status = await stopHost(host.child);
    if (status !== 0) {
      failed = true;
      console.error(`not ok - isapihost exited with ${status}`);
    }
  }
  demo.remove();
}
process.exit(failed ? 1 : 0);
