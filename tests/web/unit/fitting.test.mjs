// Which fit's result the page shows: one run at a time, a request during a
// run fitted after it, a result only for the table it was fitted on.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {page} from './load.mjs';

const {elemfitFitting: fitting} = page;
const A = new Uint8Array([65]);
const B = new Uint8Array([66]);
const C = new Uint8Array([67]);

// A runner whose runs end when the test says: runs lists the bytes of each
// run, and end() ends the oldest with a result naming them.
function harness(first) {
  let current = first;
  const runs = [];
  const ends = [];
  let running = 0;
  let most = 0;
  const f = fitting.create((bytes) => {
    runs.push(String.fromCharCode(...bytes));
    most = Math.max(most, ++running);
    return new Promise((resolve) => ends.push(() => { running--; resolve({of: String.fromCharCode(...bytes)}); }));
  }, () => current);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {f, runs, set: (b) => { current = b; }, end: async () => { await settle(); ends.shift()(); await settle(); },
          most: () => most};
}

test('a table loaded during a run: the earlier result is not shown, the new table is fitted', async () => {
  const h = harness(A);
  const shown = [];
  h.f.request().then((x) => shown.push(['first', x && x.result.of]));
  h.set(B);
  h.f.request().then((x) => shown.push(['second', x && x.result.of]));
  h.set(C);
  h.f.request().then((x) => shown.push(['third', x && x.result.of]));
  await h.end();
  assert.deepEqual(shown, [['first', null]]);
  assert.ok(h.f.busy());
  await h.end();
  assert.deepEqual(h.runs, ['A', 'C'], 'the tables loaded during the run are fitted once, as they are now');
  assert.deepEqual(shown, [['first', null], ['second', 'C'], ['third', 'C']]);
  assert.equal(h.most(), 1, 'one run at a time');
  assert.equal(h.f.busy(), false);
});

test('a table changed during a run without a new request: no result', async () => {
  const h = harness(A);
  let got = 'pending';
  h.f.request().then((x) => { got = x; });
  h.set(new Uint8Array([65, 10]));
  await h.end();
  assert.equal(got, null);
  assert.equal(h.f.busy(), false);
  h.set(A);
  const again = h.f.request();
  await h.end();
  assert.deepEqual({bytes: [...(await again).bytes], of: (await again).result.of}, {bytes: [65], of: 'A'});
});

test('idle waits for the fits asked for, a failed run is a result', async () => {
  let current = A;
  let calls = 0;
  const f = fitting.create(() => { calls++; return calls === 1 ? Promise.reject(new Error('worker gone')) : Promise.resolve({ok: true}); },
                           () => current);
  const first = f.request();
  current = B;
  const second = f.request();
  let idle = false;
  const waited = f.idle().then(() => { idle = true; });
  assert.equal(idle, false);
  assert.equal(await first, null);
  assert.deepEqual(JSON.parse(JSON.stringify((await second).result)), {ok: true});
  await waited;
  assert.equal(idle, true);
  current = C;
  const failing = fitting.create(() => Promise.reject(new Error('worker gone')), () => current);
  const r = await failing.request();
  assert.equal(r.result.status, -1);
  assert.match(r.result.error, /worker gone/);
});
