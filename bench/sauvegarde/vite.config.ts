import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// Backup benchmark page, built into build/bench-sauvegarde/.
const ici = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: ici,
  base: './',
  publicDir: false,
  logLevel: 'warn',
  build: {
    outDir: `${ici}../../build/bench-sauvegarde`,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
  },
});
