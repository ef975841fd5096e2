import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// Module screen benchmark page, built into build/bench-module/.
const ici = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: ici,
  base: './',
  publicDir: false,
  logLevel: 'warn',
  plugins: [preact()],
  build: {
    outDir: `${ici}../../build/bench-module`,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
  },
});
