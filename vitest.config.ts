import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

export default defineConfig({
  plugins: [preact()],
  resolve: {
    // Exact match only, so that 'pdfmake/build/vfs_fonts' still resolves.
    alias: [{ find: /^pdfmake$/, replacement: 'pdfmake/build/pdfmake.js' }],
  },
  test: {
    include: ['web/**/*.test.{ts,tsx}', 'scripts/**/*.test.mjs'],
    environment: 'happy-dom',
    setupFiles: ['web/test-setup.ts'],
  },
});
