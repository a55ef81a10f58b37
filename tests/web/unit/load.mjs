// The page's files under node: the build's contract.js and web/'s scripts
// that hold no page wiring, evaluated in one context as the page's one
// script evaluates them. Environment: ELEMFIT_CONTRACT (the build's
// web/contract.js) and ELEMFIT (a native elemfit).
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import vm from 'node:vm';

export const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const webDir = path.join(top, 'web');
const contractPath = process.env.ELEMFIT_CONTRACT;
export const elemfit = process.env.ELEMFIT;
if (!contractPath || !elemfit) throw new Error('set ELEMFIT_CONTRACT and ELEMFIT (tests/web/run-unit does)');

const files = ['table.js', 'intake.js', 'store.js', 'fitting.js', 'results.js', 'cut.js'];
const source = fs.readFileSync(contractPath, 'utf8')
  + files.map((f) => fs.readFileSync(path.join(webDir, f), 'utf8')).join('\n')
  + '\n;({ELEMFIT_CONTRACT, elemfitTable, elemfitIntake, elemfitStore, elemfitFitting, elemfitResults, elemfitCut});\n';
// The browser's two storages, as far as the store uses them.
class MemoryStorage {
  constructor() { this.map = new Map(); }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { this.map.set(k, String(v)); }
  removeItem(k) { this.map.delete(k); }
  clear() { this.map.clear(); }
}
export const localStorage = new MemoryStorage();
export const sessionStorage = new MemoryStorage();
const context = vm.createContext({TextEncoder, TextDecoder, atob, btoa, localStorage, sessionStorage});
export const page = vm.runInContext(source, context, {filename: 'page'});
export const contract = page.ELEMFIT_CONTRACT;

// Runs the native elemfit in a fresh folder on a table (or with args on
// the given files); stdin answers its two waits.
export function runNative({table, args = [], files: given = {}}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'elemfit-unit-'));
  try {
    if (table !== undefined) fs.writeFileSync(path.join(dir, 'ELEMENT.DAT'), table);
    for (const [name, bytes] of Object.entries(given)) fs.writeFileSync(path.join(dir, name), bytes);
    const r = spawnSync(elemfit, args, {cwd: dir, input: '\n\n'});
    const out = {};
    for (const f of fs.readdirSync(dir)) out[f] = fs.readFileSync(path.join(dir, f));
    return {status: r.status, stdout: new Uint8Array(r.stdout), stderr: new Uint8Array(r.stderr), files: out,
            picture: null, error: null};
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}
