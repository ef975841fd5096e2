import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// Test harness pages for the end-to-end tests, built into build/harnais/.
const racine = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: `${racine}tests/e2e/harnais`,
  base: './',
  publicDir: false,
  logLevel: 'warn',
  build: {
    outDir: `${racine}build/harnais`,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
  },
});
