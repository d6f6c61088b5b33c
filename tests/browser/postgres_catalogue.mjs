// The demo catalogue on the test PostgreSQL cluster, for a browser test that
// runs the site on the real server: a database and login role of its own made
// by db/postgres-setup as the cluster's superuser, and a names file listing it
// as data source "qorn". The result has the shape of makeDemoCatalogue in
// harness.mjs, so a test drives either backend the same way. The cluster is
// described by the env file that tests/support/pgcluster writes.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';

import { skip } from './harness.mjs';

// Skips the test (77) unless QORN_PG_ENV names the env file of a running test
// cluster and psql is on PATH.
export function requirePostgresCluster() {
  if (!process.env.QORN_PG_ENV || !existsSync(process.env.QORN_PG_ENV)) {
    skip('QORN_PG_ENV names no running test cluster');
  }
  if (spawnSync('psql', ['--version']).status !== 0) skip('psql is not on PATH');
}

// KEY=VALUE lines of the cluster's env file.
function readClusterEnv(envFile) {
  const values = {};
  for (const line of readFileSync(envFile, 'utf8').split('\n')) {
    const equals = line.indexOf('=');
    if (equals > 0) values[line.slice(0, equals)] = line.slice(equals + 1);
  }
  for (const key of ['QORN_PG_HOST', 'QORN_PG_PORT', 'QORN_PG_SUPERUSER', 'QORN_PG_SUPERPASSWORD']) {
    if (!values[key]) throw new Error(`${envFile} names no ${key}`);
  }
  return values;
}

// The socket folder as the host part of a postgresql:// location.
function encodedHost(folder) {
  return [...Buffer.from(folder, 'utf8')].map((byte) => {
    const c = String.fromCharCode(byte);
    return /[A-Za-z0-9._~-]/.test(c) ? c : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
  }).join('');
}

// One psql session that stays open, for a test that holds a lock while it
// does other things: run(statements) resolves with what they print once they
// have run; close() ends the session (and any transaction still open with it)
// and resolves with psql's exit status.
class PsqlSession {
  constructor(child) {
    this.child = child;
    this.output = '';
    this.errors = '';
    this.waiting = null;
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => { this.output += chunk; this.deliver(); });
    child.stderr.on('data', (chunk) => { this.errors += chunk; });
    child.on('exit', (code) => {
      if (this.waiting) this.waiting.reject(new Error(`psql ended (${code}): ${this.errors}`));
      this.waiting = null;
    });
  }

  static marker = '--- psql done ---';

  deliver() {
    const end = this.output.indexOf(PsqlSession.marker);
    if (!this.waiting || end < 0) return;
    const printed = this.output.slice(0, end).trim();
    this.output = this.output.slice(end + PsqlSession.marker.length + 1);
    this.waiting.resolve(printed);
    this.waiting = null;
  }

  run(statements) {
    return new Promise((resolve, reject) => {
      this.waiting = { resolve, reject };
      this.child.stdin.write(`${statements}\n\\echo '${PsqlSession.marker}'\n`);
    });
  }

  close() {
    return new Promise((resolve) => {
      if (this.child.exitCode !== null) return resolve(this.child.exitCode);
      this.child.on('exit', (code) => resolve(code));
      this.child.stdin.end();
    });
  }
}

// Creates the catalogue, and for each of moreSources one more with a login
// role of its own; remove() drops the databases and roles again. logins
// names each data source's login; sql(source, statements) runs statements on
// a data source's database as the superuser with psql and returns what it
// prints (values separated by "|", as the SQLite side prints them);
// session(source) opens a PsqlSession there as the superuser.
export function makePostgresDemoCatalogue(envFile, postgresSetup, moreSources = []) {
  const cluster = readClusterEnv(envFile);
  // Lower-case letters and digits only: valid unquoted names, unique per run.
  const suffix = randomBytes(6).toString('hex');
  // The superuser's password reaches psql through its environment only.
  const asSuperuser = { ...process.env, PGPASSWORD: cluster.QORN_PG_SUPERPASSWORD,
    PGHOST: cluster.QORN_PG_HOST, PGPORT: cluster.QORN_PG_PORT, PGUSER: cluster.QORN_PG_SUPERUSER };
  const psql = (database, input, flags = []) => spawnSync('psql',
    ['-X', '-q', '-v', 'ON_ERROR_STOP=1', ...flags, '-d', database],
    { input, env: asSuperuser, encoding: 'utf8' });

  const made = [];  // [database, role] of each data source made so far
  const remove = () => {
    let failed = '';
    for (const [database, role] of made) {
      // Names travel as psql variables, quoted by psql; FORCE ends any session still open.
      const drop = psql('postgres', 'DROP DATABASE IF EXISTS :"db" WITH (FORCE);\nDROP ROLE IF EXISTS :"rolle";\n',
        ['-v', `db=${database}`, '-v', `rolle=${role}`]);
      if (drop.status !== 0) failed += `dropping ${database} failed: ${drop.stderr}\n`;
    }
    rmSync(scratch, { recursive: true, force: true });
    if (failed) throw new Error(failed);
  };

  const scratch = mkdtempSync(join(tmpdir(), 'qorn-browser-pg-'));
  const logins = {};
  const databases = {};
  let names = '';
  try {
    for (const [source, stem] of [['qorn', 'rundgang'], ...moreSources.map((s) => [s, s])]) {
      const database = `${stem}_${suffix}`;
      const user = `archivar_${stem}_${suffix}`;
      const password = 'Pruef-' + randomBytes(9).toString('base64url');
      const setup = spawnSync(postgresSetup, ['--demo', database, user],
        { input: password + '\n', env: asSuperuser, encoding: 'utf8' });
      if (setup.status !== 0) throw new Error(`postgres-setup failed: ${setup.stderr}`);
      made.push([database, user]);
      databases[source] = database;
      logins[source] = { dataSource: source, user, password };
      names += `${source} = postgresql://${encodedHost(cluster.QORN_PG_HOST)}:${cluster.QORN_PG_PORT}/${database}\n`;
    }
  } catch (error) {
    remove();
    throw error;
  }
  const namesFile = join(scratch, 'datasources');
  writeFileSync(namesFile, names);

  const sql = (source, statements) => {
    const run = psql(databases[source], statements, ['-At']);
    if (run.status !== 0) throw new Error(`psql failed: ${run.stderr}`);
    return run.stdout.trim();
  };
  const session = (source) => new PsqlSession(spawn('psql',
    ['-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1', '-d', databases[source]],
    { env: asSuperuser, stdio: ['pipe', 'pipe', 'pipe'] }));
  return { scratch, namesFile, ...logins.qorn, logins, sql, session, remove };
}
