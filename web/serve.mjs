// Serves one file, the playground page, and nothing else.
//   node serve.mjs PAGE [PORT [HOST]]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const [page, port = '8014', host = '127.0.0.1'] = process.argv.slice(2);
if (!page || !fs.existsSync(page)) {
  console.error(`serve.mjs: error: no page at '${page ?? ''}'`);
  process.exit(2);
}
const name = '/' + path.basename(page);
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  if (url.pathname === '/') {
    response.writeHead(302, {Location: name});
    response.end();
  } else if (url.pathname === name && (request.method === 'GET' || request.method === 'HEAD')) {
    // Read on each request, so that a rebuilt page is served at once.
    const body = fs.readFileSync(page);
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8', 'Content-Length': body.length,
      'Cache-Control': 'no-store'});
    response.end(request.method === 'HEAD' ? undefined : body);
  } else {
    response.writeHead(404, {'Content-Type': 'text/plain'});
    response.end('not found\n');
  }
});
server.on('error', (error) => {
  console.error(`serve.mjs: error: cannot serve on ${host}:${port}: ${error.message}`);
  process.exit(2);
});
server.listen(Number(port), host, () => {
  const address = server.address();
  const shown = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  console.log(`The playground is at http://${shown}:${address.port}${name} (Ctrl-C stops it)`);
});
