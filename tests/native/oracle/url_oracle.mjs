// Runs every URL of the case table through Node's URL and through the native parser
// (url_probe, given as the first argument), the base-URL rules too, and fails on any disagreement.
//   node url_oracle.mjs <url_probe> <url_cases.json>
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { isDeepStrictEqual } from 'node:util';

const [probe, casesFile] = process.argv.slice(2);
// Entries: a URL text, {"group": name} (a heading), or {"refused": text, "why": …}: a host name
// that IDNA2008 (libidn2) refuses and Node's UTS 46 accepts; the native parser must refuse it.
const table = JSON.parse(readFileSync(casesFile, 'utf8'));
const inputs = table.filter((entry) => typeof entry === 'string');
const refused = table.filter((entry) => typeof entry?.refused === 'string').map((entry) => entry.refused);

// Each parsed URL also gets these paths and queries through the setters.
const paths = ['', '/', 'v1', '/v1/', 'a/../b/./c', '/x y?#z', '//double', '\\back', '%2e%2E/up', 'é/{}', 'C|/x', '\t/ta\nb'];
const queries = ['', '?', 'a=1', '??b', 'k=é \'"#x', '#only'];

const FIELDS = ['href', 'protocol', 'username', 'password', 'hostname', 'host', 'port', 'pathname', 'search', 'hash'];

// The base-URL rules written a second time, on Node's URL.
const WHITE_SPACE = '[\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]';
const TRIM = new RegExp(`^${WHITE_SPACE}+|${WHITE_SPACE}+$`, 'gu');
function normalized(text) {
  let url;
  try {
    url = new URL(text.replace(TRIM, ''));
  } catch {
    return { error: 'Enter a valid API base URL.' };
  }
  if (url.hostname === '') return { error: 'API base URL must include a host.' };
  const loopback = ['localhost', '127.0.0.1', '[::1]'].includes(url.hostname.toLowerCase());
  if (url.username !== '' || url.password !== '') return { error: 'API base URL must not include credentials.' };
  // A query may not hold "#" and nothing before it "?" unencoded, so the first of each starts it.
  if (url.href.includes('#') || url.href.split('#')[0].includes('?')) {
    return { error: 'API base URL must not include a query or fragment.' };
  }
  if (!(url.protocol === 'https:' || (url.protocol === 'http:' && loopback))) {
    return { error: 'Use HTTPS, or HTTP only for a local loopback server.' };
  }
  const path = url.pathname.replace(/\/+$/, '');
  if (/\/(models|chat\/completions)$/i.test(path)) {
    return { error: 'Enter the API base URL, without /models or /chat/completions.' };
  }
  url.pathname = path;
  return { ok: url.href.replace(/\/+$/, '') };
}

function viaNode(input) {
  const base = normalized(input);
  const again = base.ok === undefined ? {} : { renormalized: normalized(base.ok) };
  let url;
  try {
    url = new URL(input);
  } catch {
    return { input, ok: false, normalized: base, ...again };
  }
  const described = {};
  for (const field of FIELDS) described[field] = url[field];
  const setPath = paths.map((path) => {
    const changed = new URL(url.href);
    changed.pathname = path;
    return changed.href;
  });
  const setQuery = queries.map((query) => {
    const changed = new URL(url.href);
    changed.search = query;
    return changed.href;
  });
  return { input, ok: true, normalized: base, ...again, url: described, setPath, setQuery };
}

const all = [...inputs, ...refused];
const requests = all.map((input) => JSON.stringify({ input, paths, queries })).join('\n') + '\n';
const run = spawnSync(probe, [], { input: requests, encoding: 'utf8', maxBuffer: 64 << 20 });
if (run.status !== 0) {
  console.error(`url_probe failed (status ${run.status}): ${run.stderr}`);
  process.exit(1);
}
const native = run.stdout.trim().split('\n').map((line) => JSON.parse(line));
if (native.length !== all.length) {
  console.error(`url_probe answered ${native.length} of ${all.length} inputs`);
  process.exit(1);
}

let failures = 0;
inputs.forEach((input, i) => {
  const expected = viaNode(input);
  if (!isDeepStrictEqual(expected, native[i])) {
    failures += 1;
    console.error(`disagreement on ${JSON.stringify(input)}\n  node:   ${JSON.stringify(expected)}\n  native: ${JSON.stringify(native[i])}`);
  }
});
inputs.forEach((input, i) => {
  const base = native[i].normalized;
  if (base.ok !== undefined && native[i].renormalized?.ok !== base.ok) {
    failures += 1;
    console.error(`normalising ${JSON.stringify(base.ok)} again changed it: ${JSON.stringify(native[i].renormalized)}`);
  }
});
refused.forEach((input, i) => {
  const answer = native[inputs.length + i];
  if (!viaNode(input).ok || answer.ok) {
    failures += 1;
    console.error(`expected Node to accept and the native parser to refuse ${JSON.stringify(input)}: ${JSON.stringify(answer)}`);
  }
});
if (failures > 0) {
  console.error(`${failures} of ${inputs.length} URLs disagree`);
  process.exit(1);
}
console.log(`${inputs.length} URLs agree with Node's URL; ${refused.length} host names refused as expected`);
