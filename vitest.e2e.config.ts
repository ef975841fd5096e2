import { defineConfig } from 'vitest/config';

// End-to-end tests: real Chromium (Debian's) driven by playwright-core against the
// built content, and the real host where a test needs it.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
