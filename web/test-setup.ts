import 'fake-indexeddb/auto';
import { configure } from '@testing-library/preact';

// waitFor and findBy* give up after this long: on a loaded machine the real hashing and the
// fake IndexedDB of some screens need more than the one-second default.
configure({ asyncUtilTimeout: 10_000 });
