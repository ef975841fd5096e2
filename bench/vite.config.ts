import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// Benchmark pages: `TALMEK_BANC=<folder> vite build --config bench/vite.config.ts` builds
// bench/<folder>/index.html into build/bench-<folder>/.
const ici = fileURLToPath(new URL('.', import.meta.url));
const banc = process.env.TALMEK_BANC ?? '';
if (!/^[a-z-]+$/.test(banc) || !existsSync(`${ici}${banc}/index.html`)) {
  throw new Error(`TALMEK_BANC doit nommer un dossier de bench/ qui contient index.html (reçu « ${banc} »)`);
}

export default defineConfig({
  root: `${ici}${banc}`,
  base: './',
  publicDir: false,
  logLevel: 'warn',
  plugins: [preact()],
  build: {
    outDir: `${ici}../build/bench-${banc}`,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
    // Readable names in CPU profiles (TALMEK_BANC_PROFIL, see bench/module/executer.mjs).
    minify: process.env.TALMEK_BANC_PROFIL ? false : undefined,
  },
});
