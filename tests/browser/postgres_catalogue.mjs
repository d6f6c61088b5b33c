// The demo catalogue on the test PostgreSQL cluster, for a browser test that
// runs the site on the real server: a database and login role of its own made
// by db/postgres-setup as the cluster's superuser, and a names file listing it
// as data source "qorn". The result has the shape of makeDemoCatalogue in
// harness.mjs, so a test drives either backend the same way. The cluster is
// described by the env file that tests/support/pgcluster writes.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';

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

// Creates the catalogue; remove() drops database and role again.
export function makePostgresDemoCatalogue(envFile, postgresSetup) {
  const cluster = readClusterEnv(envFile);
  // Lower-case letters and digits only: valid unquoted names, unique per run.
  const suffix = randomBytes(6).toString('hex');
  const database = `rundgang_${suffix}`;
  const user = `archivar_${suffix}`;
  const password = 'Pruef-' + randomBytes(9).toString('base64url');
  // The superuser's password reaches psql through its environment only.
  const asSuperuser = { ...process.env, PGPASSWORD: cluster.QORN_PG_SUPERPASSWORD,
    PGHOST: cluster.QORN_PG_HOST, PGPORT: cluster.QORN_PG_PORT, PGUSER: cluster.QORN_PG_SUPERUSER };

  const setup = spawnSync(postgresSetup, ['--demo', database, user],
    { input: password + '\n', env: asSuperuser, encoding: 'utf8' });
  if (setup.status !== 0) throw new Error(`postgres-setup failed: ${setup.stderr}`);

  const scratch = mkdtempSync(join(tmpdir(), 'qorn-browser-pg-'));
  const namesFile = join(scratch, 'datasources');
  writeFileSync(namesFile,
    `qorn = postgresql://${encodedHost(cluster.QORN_PG_HOST)}:${cluster.QORN_PG_PORT}/${database}\n`);

  const remove = () => {
    // Names travel as psql variables, quoted by psql; FORCE ends any session still open.
    const drop = spawnSync('psql', ['-X', '-q', '-v', 'ON_ERROR_STOP=1', '-v', `db=${database}`,
      '-v', `rolle=${user}`, '-d', 'postgres'], {
      input: 'DROP DATABASE IF EXISTS :"db" WITH (FORCE);\nDROP ROLE IF EXISTS :"rolle";\n',
      env: asSuperuser, encoding: 'utf8' });
    rmSync(scratch, { recursive: true, force: true });
    if (drop.status !== 0) throw new Error(`dropping ${database} failed: ${drop.stderr}`);
  };
  return { scratch, namesFile, dataSource: 'qorn', user, password, remove };
}
