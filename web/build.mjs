// Builds the remote-control page into ONE self-contained HTML file: Bootstrap's stylesheet and
// ours inlined, our script modules (with the crypto fallback) bundled by esbuild. The program
// embeds the result and replaces the two placeholders when it serves the page.
//
// usage: node web/build.mjs OUTPUT.html
import { readFileSync, writeFileSync, renameSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const webDir = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node web/build.mjs OUTPUT.html');
  process.exit(2);
}

const bundle = await build({
  entryPoints: [join(webDir, 'src', 'main.js')],
  bundle: true,
  format: 'iife',
  minify: true,
  target: ['es2020'],
  write: false,
  logLevel: 'warning',
});
const script = bundle.outputFiles[0].text;

const bootstrapCss = readFileSync(
  join(webDir, 'node_modules', 'bootstrap', 'dist', 'css', 'bootstrap.min.css'), 'utf8')
  // The source-map comment would make a browser with dev tools ask for a file we do not serve.
  .replace(/\/\*# sourceMappingURL=[^*]*\*\//g, '');
const ownCss = readFileSync(join(webDir, 'src', 'style.css'), 'utf8');
const html = readFileSync(join(webDir, 'src', 'index.html'), 'utf8');

// Inline by splitting, not String.replace: replacement patterns ($&, $') inside the bundle
// must not be interpreted.
function inline(text, marker, content) {
  const parts = text.split(marker);
  if (parts.length !== 2) {
    throw new Error(`expected exactly one ${marker} in index.html, found ${parts.length - 1}`);
  }
  return parts[0] + content + parts[1];
}

let page = inline(html, '<!-- @STYLES -->', `<style>${bootstrapCss}\n${ownCss}</style>`);
// "</script" inside the bundle would end the inline script early.
page = inline(page, '<!-- @SCRIPT -->', `<script>${script.replace(/<\/script/gi, '<\\/script')}</script>`);

// The server substitutes these two names everywhere; they must appear exactly where the page
// reads them and nowhere else (index.html holds them once each, in its configuration block).
for (const name of ['__WS_PORT__', '__WS_TOKEN__']) {
  const count = page.split(name).length - 1;
  if (count !== 1) {
    throw new Error(`placeholder ${name} appears ${count} times in the built page, expected 1`);
  }
}

mkdirSync(dirname(out), { recursive: true });
writeFileSync(out + '.tmp', page);
renameSync(out + '.tmp', out);
