import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// Store benchmark page, built into build/bench-store/.
const ici = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: ici,
  base: './',
  publicDir: false,
  logLevel: 'warn',
  build: {
    outDir: `${ici}../../build/bench-store`,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
  },
});
