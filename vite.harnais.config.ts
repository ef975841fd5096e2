import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// Test harness pages for the end-to-end tests, built into build/harnais/.
const racine = fileURLToPath(new URL('.', import.meta.url));
const dossierPages = `${racine}tests/e2e/harnais`;
// Every .html page of the folder is an entry.
const pages = Object.fromEntries(
  readdirSync(dossierPages)
    .filter((f) => f.endsWith('.html'))
    .map((f) => [f.slice(0, -'.html'.length), `${dossierPages}/${f}`]),
);

export default defineConfig({
  root: dossierPages,
  plugins: [preact()],
  base: './',
  publicDir: false,
  logLevel: 'warn',
  // Module workers so the PDF worker loads its writer and fonts as separate chunks on first use.
  worker: { format: 'es' },
  build: {
    outDir: `${racine}build/harnais`,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
    rollupOptions: { input: pages },
  },
});
