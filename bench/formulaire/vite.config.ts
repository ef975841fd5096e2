import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// Record form benchmark page, built into build/bench-formulaire/.
const ici = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: ici,
  base: './',
  publicDir: false,
  logLevel: 'warn',
  plugins: [preact()],
  build: {
    outDir: `${ici}../../build/bench-formulaire`,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
  },
});
