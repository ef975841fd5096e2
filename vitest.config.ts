import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';
import { availableParallelism } from 'node:os';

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
    // Some suites hash or encrypt for real (journal chains, key derivation): on a loaded machine
    // the 5-second default stops them before they are wrong.
    testTimeout: 20_000,
    // Two workers even on a two-core machine (the default leaves one core to the main process,
    // which is mostly idle here): the suite then takes about two thirds of the time.
    maxWorkers: Math.max(2, availableParallelism() - 1),
  },
});
