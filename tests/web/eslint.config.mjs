// The page's one JavaScript dialect (const and let, strict mode, ===), for
// web/ and these tests. Run by tests/web/lint (tools/lint in CI).
const browser = ['window', 'document', 'location', 'history', 'localStorage', 'navigator', 'URL',
  'URLSearchParams', 'Blob', 'sessionStorage', 'Worker', 'TextEncoder', 'TextDecoder', 'atob', 'btoa', 'setTimeout',
  'clearTimeout', 'performance', 'DOMParser', 'DecompressionStream', 'Response', 'confirm', 'self', 'WebAssembly', 'console'];
// What one file of the page gives the next (web/index.html's order), and
// what the build puts beside them (elemfit.js, the contract).
const page = ['ELEMFIT_CONTRACT', 'elemfitTable', 'elemfitIntake', 'elemfitStore', 'elemfitFitting', 'elemfitRun', 'elemfitResults',
  'elemfitCut', 'elemfitModule', 'elemfitRunModule', 'elemfitRunForPage', 'module'];
const node = ['process', 'Buffer', 'console', 'setTimeout', 'clearTimeout', 'TextEncoder', 'TextDecoder',
  'URL', 'atob', 'btoa', 'document', 'window', 'location', 'DataTransfer', 'ClipboardEvent', 'DragEvent', 'File',
  'DOMParser', 'localStorage', 'MouseEvent'];
const globals = (names) => Object.fromEntries(names.map((n) => [n, 'readonly']));

const rules = {
  'no-var': 'error',
  'prefer-const': 'error',
  'eqeqeq': ['error', 'always'],
  'no-undef': 'error',
  'no-unused-vars': ['error', {caughtErrors: 'none'}],
  'no-redeclare': 'error',
  'no-shadow-restricted-names': 'error',
  'no-implicit-globals': 'error',
  'semi': ['error', 'always'],
  'quotes': ['error', 'single', {avoidEscape: true, allowTemplateLiterals: true}],
};

export default [
  {
    files: ['web/**/*.js'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'script', globals: globals([...browser, ...page])},
    rules: {...rules, 'strict': ['error', 'function']},
  },
  {
    // Each file of the page names what it gives the next; the runner's
    // files define what the worker and the page call.
    files: ['web/table.js', 'web/intake.js', 'web/store.js', 'web/fitting.js', 'web/run.js', 'web/results.js', 'web/cut.js', 'web/engine.js',
            'web/worker.js'],
    rules: {'no-unused-vars': ['error', {caughtErrors: 'none', varsIgnorePattern: '^elemfit'}],
            'no-redeclare': 'off', 'no-implicit-globals': 'off', 'strict': 'off'},
  },
  {
    files: ['tests/web/**/*.mjs'],
    ignores: ['tests/web/node_modules/**'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'module', globals: globals(node)},
    rules,
  },
  {ignores: ['tests/web/node_modules/**', 'build*/**']},
];
