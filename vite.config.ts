import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The build output is embedded in the host executable and also served by the LAN
// server: every reference stays relative to index.html.
export default defineConfig({
  root: 'web',
  base: './',
  publicDir: '../assets/public',
  plugins: [preact()],
  // Module workers so the PDF worker loads its writer and fonts as separate chunks on first use.
  worker: { format: 'es' },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2022',
    modulePreload: false,
    reportCompressedSize: false,
  },
});
