// nginx with TLS in front of isapihost, from a configuration the package
// ships (packaging/nginx-qorn.conf, or nginx-qorn-two-hosts.conf in front of
// two hosts) with only its addresses, certificate
// paths, log file and site folder changed (and the address it reaches the host from): a self-signed certificate for 127.0.0.1 made
// here with openssl, nginx on free loopback ports in a folder of its own,
// stopped by its process id.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import http from 'node:http';
import net from 'node:net';
import { join } from 'node:path';

import { STEP_TIMEOUT_MS, skip } from './harness.mjs';

const NGINX = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((path) => existsSync(path));
// The address nginx connects to the host from, for the host's --trusted-proxy.
export const PROXY_ADDRESS = '127.0.0.2';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Skips (77) when nginx or openssl is missing; called before anything starts.
export function requireNginx() {
  if (!NGINX) skip('nginx is not installed');
  if (spawnSync('openssl', ['version']).status !== 0) skip('openssl is not installed');
}

function makeCertificate(folder) {
  const cert = join(folder, 'qorn-archiv.pem');
  const key = join(folder, 'qorn-archiv.key');
  const run = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', key, '-out', cert], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`openssl failed: ${run.stderr}`);
  return { cert, key, pem: readFileSync(cert) };
}

// The shipped server blocks with this run's ports and files; each line to
// change must stand in the file as shipped. HOSTPORTS take the places of the
// shipped hosts' addresses, 127.0.0.1:8080 and then 127.0.0.1:8081.
function adapt(text, { hostPorts, httpsPort, httpPort, cert, key, siteDir, accessLog }) {
  const changes = [
    ['access_log /var/log/nginx/access.log', `access_log ${accessLog}`],
    ...hostPorts.map((port, i) => [`server 127.0.0.1:${8080 + i}`, `server 127.0.0.1:${port}`]),
    ['listen 443 ssl http2;', `listen 127.0.0.1:${httpsPort} ssl http2;`],
    ['listen 80;', `listen 127.0.0.1:${httpPort};`],
    ['/etc/ssl/certs/qorn-archiv.pem', cert],
    ['/etc/ssl/private/qorn-archiv.key', key],
    ['root /usr/share/qorn/site;', `root ${siteDir};`],
  ];
  for (const [from, to] of changes) {
    if (!text.includes(from)) throw new Error(`the nginx configuration lacks "${from}"`);
    text = text.split(from).join(to);
  }
  // nginx reaches the host from 127.0.0.2, the browser comes from 127.0.0.1:
  // the host's log shows which address it believed.
  text = `proxy_bind ${PROXY_ADDRESS};\n${text}`;
  // The test listens on IPv4 loopback only.
  return text.replace(/^\s*listen \[::\].*\n/gm, '');
}

function waitForPort(port, child, errorLog) {
  const deadline = Date.now() + STEP_TIMEOUT_MS;
  return new Promise((resolve, reject) => {
    const attempt = () => {
      if (child.exitCode !== null) {
        const log = existsSync(errorLog) ? readFileSync(errorLog, 'utf8') : '';
        return reject(new Error(`nginx ended (${child.exitCode}):\n${log}`));
      }
      const socket = net.connect(port, '127.0.0.1');
      socket.on('connect', () => { socket.destroy(); resolve(); });
      socket.on('error', () => {
        if (Date.now() > deadline) return reject(new Error('nginx did not start listening'));
        setTimeout(attempt, 50);
      });
    };
    attempt();
  });
}

// Starts nginx from CONF in SCRATCH/nginx in front of the host on HOSTPORT
// (or the hosts on HOSTPORTS); resolves with its process and the HTTPS and
// HTTP ports.
export async function startNginx({ conf, scratch, siteDir, hostPort, hostPorts = [hostPort] }) {
  const folder = join(scratch, 'nginx');
  mkdirSync(join(folder, 'temp'), { recursive: true });
  const { cert, key, pem } = makeCertificate(folder);
  const httpsPort = await freePort();
  const httpPort = await freePort();
  const accessLog = join(folder, 'access.log');
  writeFileSync(join(folder, 'qorn.conf'),
    adapt(readFileSync(conf, 'utf8'), { hostPorts, httpsPort, httpPort, cert, key, siteDir, accessLog }));
  const errorLog = join(folder, 'error.log');
  const temp = join(folder, 'temp');
  // What Debian's /etc/nginx/nginx.conf gives the sites it includes.
  writeFileSync(join(folder, 'nginx.conf'), `
${process.getuid && process.getuid() === 0 ? 'user root;' : ''}
worker_processes 1;
daemon off;
pid ${join(folder, 'nginx.pid')};
error_log ${errorLog} info;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log ${accessLog};
  client_body_temp_path ${temp}/body;
  proxy_temp_path ${temp}/proxy;
  fastcgi_temp_path ${temp}/fastcgi;
  uwsgi_temp_path ${temp}/uwsgi;
  scgi_temp_path ${temp}/scgi;
  include ${join(folder, 'qorn.conf')};
}
`);
  const child = spawn(NGINX, ['-p', folder, '-e', errorLog, '-c', join(folder, 'nginx.conf')],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  try {
    await waitForPort(httpsPort, child, errorLog);
  } catch (error) {
    await stopNginx(child);
    throw error;
  }
  return { child, httpsPort, httpPort, certificate: pem, accessLog };
}

export function stopNginx(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    child.on('exit', (code) => resolve(code));
    process.kill(child.pid, 'SIGTERM');
  });
}

// One GET answered by nginx: over HTTPS checked against CERTIFICATE, or plain.
export function fetchOnce(url, certificate) {
  const client = url.startsWith('https:') ? https : http;
  return new Promise((resolve, reject) => {
    const request = client.get(url, certificate ? { ca: certificate } : {}, (response) => {
      let body = '';
      response.setEncoding('latin1');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    request.on('error', reject);
    request.setTimeout(STEP_TIMEOUT_MS, () => request.destroy(new Error(`no answer from ${url}`)));
  });
}
