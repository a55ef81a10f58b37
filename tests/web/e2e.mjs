// Drives the page in headless Chromium, opened from disk with the network
// off, and compares what it shows and gives with the native elemfit's
// outputs. Usage:
//   node e2e.mjs PAGE_DIR NATIVE_ELEMFIT [SHOT_DIR] [--bench FILE]
// PAGE_DIR holds index.html (tools/web-page). Each case runs in a fresh
// browser context, with storage of its own. SHOT_DIR, when given, gets
// screenshots at 1280 and 360 pixels and at 200 % zoom, of the typo table
// and in the dark scheme, and the printed page (the checks at 360 pixels
// and 200 % run either way). --bench FILE then times a link carrying the
// sample table against a blank page (bench() below) and appends the
// figures to FILE. E2E_CASES=REGEX runs only the cases whose names match.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {performance} from 'node:perf_hooks';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.resolve(here, '..', '..');
const args = process.argv.slice(2);
const benchAt = args.indexOf('--bench');
const benchFile = benchAt >= 0 ? args.splice(benchAt, 2)[1] : null;
// E2E_CASES=REGEX runs only the cases whose names match (none: '^$').
const onlyCases = process.env.E2E_CASES !== undefined ? new RegExp(process.env.E2E_CASES) : null;
const [pageDir, nativeElemfit, shotDir] = args;
if (!pageDir || !nativeElemfit) {
  console.error('usage: node e2e.mjs PAGE_DIR NATIVE_ELEMFIT [SHOT_DIR] [--bench FILE]');
  process.exit(2);
}
const pageUrl = pathToFileURL(path.resolve(pageDir, 'index.html')).href;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'elemfit-web-e2e-'));
const sample = fs.readFileSync(path.join(top, 'examples', 'ELEMENT.DAT'));

// ---- the native outputs -----------------------------------------------------
function nativeRun(name, table, args = []) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'ELEMENT.DAT'), table);
  const r = spawnSync(path.resolve(nativeElemfit), args, {cwd: dir, input: '\n\n'});
  const files = {};
  for (const f of fs.readdirSync(dir)) files[f] = fs.readFileSync(path.join(dir, f));
  return {dir, status: r.status, stdout: r.stdout.toString('latin1'), stderr: r.stderr.toString(), files};
}
const native = nativeRun('native', sample);
const nativeCut = spawnSync(path.resolve(nativeElemfit), ['--cut', '145', '6'], {cwd: native.dir});
const typoTable = Buffer.from(sample.toString().replace('   147.787', '   174.787'));
const nativeTypo = nativeRun('native-typo', typoTable);
const nativeRod = nativeRun('native-rod', sample, ['--model', 'rod']);
const nativeRodCut = spawnSync(path.resolve(nativeElemfit), ['--cut', '145', '8'], {cwd: nativeRod.dir});
const policy = 'default-src \'none\'; script-src \'unsafe-inline\' \'wasm-unsafe-eval\'; style-src \'unsafe-inline\'; '
  + 'worker-src blob:; img-src data: blob:; connect-src \'none\'';

// ---- checks -----------------------------------------------------------------
let passed = 0, failed = 0;
function check(what, ok, detail) {
  if (ok) { passed++; console.log('ok   ' + what); }
  else { failed++; console.log('FAIL ' + what + (detail ? '\n     ' + String(detail).slice(0, 1500) : '')); }
}

const chrome = process.env.CHROMIUM || '/usr/bin/chromium';
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'elemfit-web-profile-'));
const browser = await puppeteer.launch({
  executablePath: chrome,
  headless: true,
  userDataDir: profile,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--allow-file-access-from-files=false'],
});
const pageErrors = [];
let context = null;
async function newPage(width = 1280, height = 900, scale = 1) {
  const page = await context.newPage();
  await page.setViewport({width, height, deviceScaleFactor: scale});
  await page.setOfflineMode(true);
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('dialog', (d) => d.accept());
  // What the page's Content-Security-Policy blocks, for the checks.
  await page.evaluateOnNewDocument(() => {
    window.cspBlocked = [];
    document.addEventListener('securitypolicyviolation', (e) => window.cspBlocked.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  return page;
}
const downloads = path.join(scratch, 'downloads');
fs.mkdirSync(downloads);

async function waitDone(page, key, before) {
  await page.waitForFunction((k, b) => (document.body.dataset[k] || '') !== b, {timeout: 30000}, key, before);
}
const dataset = (page, key) => page.evaluate((k) => document.body.dataset[k] || '', key);
const text = (page, sel) => page.$eval(sel, (e) => e.textContent);

// The rows of the form, as typed.
const formRows = (page) => page.$$eval('#rows-body tr[data-row]', (trs) =>
  trs.map((tr) => [...tr.querySelectorAll('input')].map((i) => i.value)));

// Pastes a table into the paste field and loads it, as ELEMENT.DAT when
// the page asks; waits for its fit.
async function pasteTable(page, table) {
  await page.evaluate(() => { document.getElementById('load').open = true; });
  await page.$eval('#paste', (t, v) => { t.value = v; }, table.toString());
  const b = await dataset(page, 'fitDone');
  await page.click('#paste-load');
  const asked = '#message:not([hidden]) #ask-file';
  await page.waitForFunction((x, sel) => (document.body.dataset.fitDone || '') !== x || document.querySelector(sel),
                             {timeout: 30000}, b, asked);
  if (await page.$(asked)) await page.click(asked);
  await waitDone(page, 'fitDone', b);
}

// Pastes a table with no element: the page says what to enter and runs
// nothing.
async function pasteEmpty(page, table) {
  await page.evaluate(() => { document.getElementById('load').open = true; });
  await page.$eval('#paste', (t, v) => { t.value = v; }, table.toString());
  const b = await dataset(page, 'fitEnded');
  await page.click('#paste-load');
  await waitDone(page, 'fitEnded', b);
}

// A rod fed at a centre gap: a series resonator's Z (divided by 50 ohms,
// as Touchstone 1.x writes it) around f0, in steps of 0.01 MHz.
function gapSweep(f0) {
  let s = '! a rod at its centre gap\n# MHz Z RI R 50\n';
  for (let k = -50; k <= 50; k++) {
    const f = (Math.round(f0 * 100) + k) / 100;
    s += `${f.toFixed(2)} 1.460000 ${(400 * (f / f0 - f0 / f)).toFixed(6)}\n`;
  }
  return s;
}

// Native elemfit --import on files, in a folder of its own.
function nativeImport(name, files, args) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir);
  for (const [n, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, n), bytes);
  const r = spawnSync(path.resolve(nativeElemfit), args, {cwd: dir});
  return {status: r.status, stdout: r.stdout.toString(), stderr: r.stderr.toString(),
          table: fs.existsSync(path.join(dir, 'ELEMENT.DAT')) ? fs.readFileSync(path.join(dir, 'ELEMENT.DAT')) : null};
}

async function typeTable(page, table) {
  const lines = table.toString().split('\n').filter((l) => l.trim() && l.slice(0, 2).trim() !== '0');
  await page.click('#r0n');
  for (const line of lines) {
    const fields = [line.slice(0, 2), line.slice(2, 12), line.slice(12, 22), line.slice(22, 32)].map((s) => s.trim());
    for (let i = 0; i < 4; i++) {
      await page.keyboard.type(fields[i]);
      await page.keyboard.press(i < 3 ? 'Tab' : 'Enter');
    }
  }
}


// The page in a fresh context, with the sample pasted and fitted.
async function withSample(width, height, scale) {
  const page = await newPage(width, height, scale);
  await page.goto(pageUrl);
  await page.waitForSelector('#r0n');
  await pasteTable(page, sample);
  return page;
}

const cases = {
  async 'the sample typed, fitted, cut, downloaded and kept'() {
    const page = await newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');

    // The form writes the sample's bytes.
    await typeTable(page, sample);
    const written = await text(page, '#file-view');
    check('the form writes the sample\'s ELEMENT.DAT byte for byte', written === sample.toString(), JSON.stringify(written));

    // Fit: the transcript, the notes and the inline chart.
    const before = await dataset(page, 'fitDone');
    const t0 = Date.now();
    await page.click('#fit');
    await waitDone(page, 'fitDone', before);
    clickToResult = Date.now() - t0;
    const shown = await page.evaluate(() => ({
      stdout: document.getElementById('stdout').textContent,
      stderr: document.getElementById('stderr').textContent,
      verdict: document.getElementById('verdict').textContent,
      titles: [...document.querySelectorAll('#chart svg title')].map((t) => t.textContent),
      svgText: document.querySelector('#chart svg') ? document.querySelector('#chart svg').textContent : null,
    }));
    check('the transcript is the native console output', shown.stdout === native.stdout.replace(/\r/g, ''), shown.stdout);
    check('the notes are the native standard error', shown.stderr === native.stderr, shown.stderr);
    check('the headline says what the fit gives, in plain words', /^9 rods fitted; RMS error 0\.193 MHz\./.test(shown.verdict) &&
          /No element is flagged/.test(shown.verdict) && !/exit status|p1 =/.test(shown.verdict), shown.verdict);
    const details = await page.evaluate(() => ({open: document.getElementById('details').open,
                                               words: document.getElementById('status-words').textContent}));
    check('the exit status and p1 are under the collapsed Details', !details.open &&
          /fit is complete \(exit status 0\)/.test(details.words) && /p1 = 0\.1317\d m/.test(details.words), JSON.stringify(details));
    const nativeSvg = native.files['FIT.SVG'].toString();
    const nativeTitles = [...nativeSvg.matchAll(/<title>([\s\S]*?)<\/title>/g)].map((m) => m[1]
      .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;|&apos;/g, '\'').replace(/&amp;/g, '&'));
    check('the inline FIT.SVG carries the native tooltips', nativeTitles.length > 0 &&
          JSON.stringify(shown.titles) === JSON.stringify(nativeTitles), JSON.stringify([shown.titles, nativeTitles]));
    const nativeSvgText = await page.evaluate((s) => new DOMParser().parseFromString(s, 'image/svg+xml').documentElement.textContent, nativeSvg);
    check('the inline FIT.SVG has the native chart\'s text', shown.svgText === nativeSvgText);

    // Cut, as native `elemfit --cut 145 6` prints it.
    await page.type('#cut-f', '145');
    await page.type('#cut-d', '6');
    const beforeCut = await dataset(page, 'cutDone');
    await page.click('#cut');
    await waitDone(page, 'cutDone', beforeCut);
    const cutOut = await text(page, '#cut-out');
    const nativeCutOut = nativeCut.stderr.toString() + nativeCut.stdout.toString();
    const [, , cutLength, cutLow, cutHigh] = nativeCut.stdout.toString().trim().split('\n')[1].trim().split(/\s+/);
    const cutWords = await text(page, '#cut-words');
    check('the cut in words: cut to the long end, measure, trim toward the length',
          cutWords.includes(`cut to ${cutHigh} mm, measure`) &&
          cutWords.includes(`trim toward ${cutLength} mm (95 % interval ${cutLow} to ${cutHigh} mm)`), cutWords);
    check('the cut is native --cut\'s', cutOut === nativeCutOut, JSON.stringify([cutOut, nativeCutOut]));
    if (shotDir) await page.screenshot({path: path.join(shotDir, 'page-1280.png'), fullPage: true});

    // Every result file downloaded under its own name, equal to native.
    // The cut list and the fit's rows as CSV.
    await page.click('#cut-csv');
    await page.click('#downloads button[data-file="fit-rows.csv"]');
    for (const [name, first] of [['cut-list.csv', 'frequency_mhz,diameter_mm,length_mm'], ['fit-rows.csv', 'element,diameter_mm']]) {
      const file = path.join(downloads, name);
      for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
      const got = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
      check(`${name} is downloaded, CSV in CR LF records`, got.startsWith(first) && got.endsWith('\r\n') &&
            !/\d,\d{3}\b.*MHz/.test(got), got.slice(0, 200));
    }
    for (const name of ['PARNEW.DAT', 'FIT.DAT', 'FIT.SVG', 'FIT.JSON', 'ELEMENT.DAT', 'FIT.PNG']) {
      await page.click(`#downloads button[data-file="${name}"]`);
      const file = path.join(downloads, name);
      for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
      if (!fs.existsSync(file)) { check(`${name} is downloaded`, false); continue; }
      if (name === 'FIT.PNG') {
        const same = spawnSync('python3', [path.join(top, 'tests', 'pngpixels.py'), file, path.join(native.dir, 'FIT.PNG')]);
        check('FIT.PNG from the canvas has the native pixels', same.status === 0, same.stdout + same.stderr);
      } else {
        // The form writes its records in CR LF, as elemfit --import does.
        const want = name === 'ELEMENT.DAT' ? Buffer.from(sample.toString().replace(/\n/g, '\r\n')) : native.files[name];
        check(`${name} downloaded equals native`, fs.readFileSync(file).equals(want));
      }
    }

    // A value that does not fit its column is refused in the form.
    await page.click('#r8l', {clickCount: 3});
    await page.keyboard.type('322.0004');
    const refused = await page.evaluate(() => ({invalid: document.getElementById('r8l').getAttribute('aria-invalid'),
      note: document.getElementById('note8').textContent, file: document.getElementById('file-view').textContent}));
    check('more than three decimals is refused with a message, not rounded', refused.invalid === 'true' &&
          /decimals/.test(refused.note) && !/322\.000/.test(refused.file.split('\n')[8] || ''), JSON.stringify(refused));
    await page.click('#cut');
    await page.waitForFunction(() => /changed since the last fit/.test(document.getElementById('cut-state').textContent));
    check('no cut from a fit of another table', (await text(page, '#cut-words')) === '' && await page.$eval('#cut-out', (e) => e.hidden));
    await page.click('#r8l', {clickCount: 3});
    await page.keyboard.type('322.000');

    // Reload: the rows are still there.
    await page.reload();
    await page.waitForSelector('#r8f');
    const rows = await formRows(page);
    check('after a reload the nine rows are there', rows.length >= 9 && rows[8].join('|') === '9|16.000|322.000|283.469', JSON.stringify(rows));
    check('after a reload the form writes the sample again', (await text(page, '#file-view')) === sample.toString());
    const csp = await page.evaluate(() => ({meta: (document.querySelector('meta[http-equiv="Content-Security-Policy"]') || {}).content,
                                            blocked: window.cspBlocked}));
    check('the page carries its Content-Security-Policy, and the module compiled and fitted under it',
          csp.meta === policy && csp.blocked.length === 0, JSON.stringify(csp));
    const blocked = await page.evaluate(() => new Promise((resolve) => {
      const img = document.createElement('img');
      img.onerror = () => setTimeout(() => resolve(window.cspBlocked), 100);
      img.src = 'https://example.invalid/x.png';
      document.body.appendChild(img);
    }));
    check('the policy is in force (an image from the network is blocked)', blocked.some((b) => /^img-src/.test(b)), JSON.stringify(blocked));
  },

  async 'a pasted table with a typo'() {
    const page = await newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');
    await pasteTable(page, typoTable);
    const typoVerdict = await text(page, '#verdict');
    check('native flags element 4 of the typo table', JSON.stringify(JSON.parse(nativeTypo.files['FIT.JSON']).outliers) === '[4]');
    check('the page names element 4 as the suspect', /Suspect: element 4 \(measured 174\.787 MHz/.test(typoVerdict), typoVerdict);
    check('the headline says to check element 4 before the cut',
          typoVerdict.startsWith('9 rods fitted; element 4 looks wrong: check before you cut.'), typoVerdict);
    check('FIT.PNG is offered as the classic screen, with how many elements it shows',
          /FIT\.PNG the classic 1024 × 768 screen on a fixed ±0\.38 MHz scale \(it shows \d of the 9 elements\)/.test(
            await text(page, '#downloads')), await text(page, '#downloads'));
    if (shotDir) await page.screenshot({path: path.join(shotDir, 'page-suspect-1280.png')});
    check('the suspect\'s row is marked in the form', /flags element 4 as a suspect/.test(await text(page, '#note3')) &&
          (await text(page, '#note2')) === '');
    check('the pasted file is used byte for byte', (await text(page, '#file-view')) === typoTable.toString());
    await page.click('#copy-link');
    const link = await page.$eval('#link', (e) => e.value);
    check('the link carries the table in base64url', link.startsWith(pageUrl + '#t=') &&
          Buffer.from(link.split('#t=')[1], 'base64url').equals(typoTable), link);
  },

  async 'a link, opened over the user\'s own table'() {
    const own = await withSample();
    await own.close();
    const linked = await newPage();
    await linked.goto(pageUrl + '#t=' + typoTable.toString('base64url'));
    await linked.waitForFunction(() => document.body.dataset.fitDone, {timeout: 30000});
    const linkedState = await linked.evaluate(() => ({verdict: document.getElementById('verdict').textContent,
      banner: document.getElementById('banner').hidden ? '' : document.getElementById('banner').textContent,
      url: location.href}));
    check('a link fills the form and fits at once', /Suspect: element 4/.test(linkedState.verdict), linkedState.verdict);
    check('the user\'s own table is offered back', /own table is kept/.test(linkedState.banner), JSON.stringify(linkedState));
    if (shotDir) await linked.screenshot({path: path.join(shotDir, 'page-link-1280.png')});
    await linked.click('#restore-own');
    check('one click brings the own table back', (await text(linked, '#file-view')) === sample.toString());
  },

  async 'the rod law: chosen beside Fit, fitted, cut, in the link and kept'() {
    const page = await withSample();
    const models = await page.evaluate(() => ELEMFIT_CONTRACT.models);  /* global ELEMFIT_CONTRACT */
    check('the models are the contract\'s, the first chosen', JSON.stringify(models) === '["empirical","rod"]' &&
          await page.$eval('#model-empirical', (e) => e.checked));
    let b = await dataset(page, 'fitDone');
    await page.click('#model-rod');
    await waitDone(page, 'fitDone', b);
    const shown = await page.evaluate(() => ({verdict: document.getElementById('verdict').textContent,
      stdout: document.getElementById('stdout').textContent, stderr: document.getElementById('stderr').textContent,
      files: [...document.querySelectorAll('#downloads button')].map((x) => x.dataset.file),
      kept: localStorage.getItem('elemfit.model')}));
    check('choosing the rod law fits the table with --model rod', shown.stdout === nativeRod.stdout.replace(/\r/g, '') &&
          shown.stderr === nativeRod.stderr, shown.stdout);
    check('the result names the rod law and PARROD.DAT', /Fitted with the rod law .*--model rod\); its parameters are in PARROD\.DAT\./
      .test(shown.verdict), shown.verdict);
    check('PARROD.DAT is offered where PARNEW.DAT was', shown.files.includes('PARROD.DAT') && !shown.files.includes('PARNEW.DAT'),
          JSON.stringify(shown.files));
    check('the choice is kept in local storage', shown.kept === 'rod', shown.kept);
    await page.click('#downloads button[data-file="PARROD.DAT"]');
    const got = path.join(downloads, 'PARROD.DAT');
    for (let i = 0; i < 100 && !fs.existsSync(got); i++) await new Promise((r) => setTimeout(r, 50));
    check('PARROD.DAT downloaded equals native', fs.existsSync(got) && fs.readFileSync(got).equals(nativeRod.files['PARROD.DAT']));
    await page.type('#cut-f', '145');
    await page.type('#cut-d', '8');
    b = await dataset(page, 'cutDone');
    await page.click('#cut');
    await waitDone(page, 'cutDone', b);
    const cutOut = await text(page, '#cut-out');
    const want = nativeRodCut.stderr.toString() + nativeRodCut.stdout.toString();
    check('the cut runs under the rod fit (its FIT.JSON and PARROD.DAT), as native --cut does there',
          nativeRodCut.status === 0 && cutOut === want, JSON.stringify([cutOut, want]));
    if (shotDir) await page.screenshot({path: path.join(shotDir, 'page-rod-1280.png'), fullPage: true});
    await page.click('#copy-link');
    const link = await page.$eval('#link', (e) => e.value);
    check('the link carries the model', link.startsWith(pageUrl + '#t=') && link.endsWith('&m=rod') &&
          Buffer.from(link.slice(link.indexOf('#t=') + 3, -6), 'base64url').equals(sample), link);
    await page.reload();
    await page.waitForSelector('#r8f');
    check('a reload keeps the rod law', await page.$eval('#model-rod', (e) => e.checked));
    b = await dataset(page, 'fitDone');
    await page.click('#fit');
    await waitDone(page, 'fitDone', b);
    check('and Fit runs it', /rod law/.test(await text(page, '#verdict')));

    // A link's model shows for the link's table; the own choice stays.
    b = await dataset(page, 'fitDone');
    await page.click('#model-empirical');
    await waitDone(page, 'fitDone', b);
    check('the empirical model again: PARNEW.DAT', (await text(page, '#stdout')) === native.stdout.replace(/\r/g, '') &&
          /empirical model/.test(await text(page, '#verdict')));
    const linked = await newPage();
    await linked.goto(pageUrl + '#t=' + typoTable.toString('base64url') + '&m=rod');
    await linked.waitForFunction(() => document.body.dataset.fitDone, {timeout: 30000});
    const seen = await linked.evaluate(() => ({rod: document.getElementById('model-rod').checked,
      verdict: document.getElementById('verdict').textContent, own: localStorage.getItem('elemfit.model')}));
    check('a link with m=rod fits under the rod law and leaves the own choice as it was',
          seen.rod && /rod law/.test(seen.verdict) && seen.own === 'empirical', JSON.stringify(seen));
    await linked.reload();
    await linked.waitForFunction(() => document.body.dataset.fitDone, {timeout: 30000});
    check('a reload of the link keeps its model', await linked.$eval('#model-rod', (e) => e.checked) &&
          /rod law/.test(await text(linked, '#verdict')));
    await linked.click('#restore-own');
    check('the own table comes back with the own model', (await text(linked, '#file-view')) === sample.toString() &&
          await linked.$eval('#model-empirical', (e) => e.checked));
    const plain = await newPage();
    await plain.goto(pageUrl + '#t=' + typoTable.toString('base64url'));
    await plain.waitForFunction(() => document.body.dataset.fitDone, {timeout: 30000});
    check('a link without m is the empirical model', await plain.$eval('#model-empirical', (e) => e.checked) &&
          /empirical model/.test(await text(plain, '#verdict')));
  },

  async 'lines the program does not read, a refusal and an empty table'() {
    const page = await newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');
    const comma = Buffer.from(sample.toString().replace('  1010.000', '  1010,000'));
    const nativeComma = nativeRun('native-comma', comma);
    await pasteTable(page, comma);
    const commaState = await page.evaluate(() => ({note: document.getElementById('note2').textContent,
      after: document.getElementById('note5').textContent,
      unread: document.querySelector('tr[data-row="2"]').className, stderr: document.getElementById('stderr').textContent}));
    if (shotDir) {
      await page.evaluate(() => document.getElementById('rows').scrollIntoView());
      await page.screenshot({path: path.join(shotDir, 'page-unread-1280.png')});
    }
    check('a comma: the row is marked with the program\'s note', commaState.stderr === nativeComma.stderr &&
          commaState.unread === 'unread' && commaState.note.includes('ELEMENT.DAT line 3: a comma') &&
          /Not read: the table ends at line 3/.test(commaState.after), JSON.stringify(commaState));

    const refusedTable = Buffer.from(sample.toString().replace(' 3     8.000', ' 4     8.000'));
    const nativeRefused = nativeRun('native-order', refusedTable);
    await pasteTable(page, refusedTable);
    const refusal = await text(page, '#verdict');
    const refusalDetails = await text(page, '#status-words');
    check('a refusal says so in plain words, native\'s words and exit status in the Details', nativeRefused.status === 2 &&
          refusal.startsWith('The table was not fitted: Elements not in correct order in ELEMENT.DAT!') &&
          refusalDetails.includes('refused the table (exit status 2): Elements not in correct order in ELEMENT.DAT!'), refusal);

    await pasteEmpty(page, ' 0\n');
    const empty = await page.evaluate(() => ({message: document.getElementById('message').textContent,
                                              results: document.getElementById('results').hidden}));
    check('a pasted table with no element: the page says what to enter, no diagnostic',
          /nothing to fit yet: enter one row per rod/.test(empty.message) && !/KO-|ERR/.test(empty.message) && empty.results,
          JSON.stringify(empty));
  },

  async 'files that are no table, and a pasted file with CR LF'() {
    const page = await withSample();
    const rowsBefore = await formRows(page);
    const binary = path.join(scratch, 'picture.png');
    fs.copyFileSync(path.join(native.dir, 'FIT.PNG'), binary);
    const big = path.join(scratch, 'big.txt');
    fs.writeFileSync(big, Buffer.alloc(10 * 1024 * 1024, ' 1     6.000  1480.000    94.606\n'));
    for (const [what, file, words] of [['a binary file', binary, /is not text/], ['a 10 MB file', big, /10\.0 MB/]]) {
      const input = await page.$('#file-input');
      await input.uploadFile(file);
      await page.waitForFunction(() => !document.getElementById('message').hidden, {timeout: 10000});
      const msg = await text(page, '#message');
      check(`${what} ends with a message and the rows stay`, words.test(msg) &&
            JSON.stringify(await formRows(page)) === JSON.stringify(rowsBefore), msg);
      await page.evaluate(() => { document.getElementById('message').hidden = true; });
    }
    const pasted = await page.evaluate((size) => {
      document.getElementById('load').open = true;
      const dt = new DataTransfer();
      dt.setData('text/plain', ' 1     6.000  1480.000    94.606\n'.repeat(Math.ceil(size / 33)));
      document.getElementById('paste').dispatchEvent(new ClipboardEvent('paste', {clipboardData: dt, bubbles: true, cancelable: true}));
      return document.getElementById('message').hidden ? '' : document.getElementById('message').textContent;
    }, 10 * 1024 * 1024);
    check('a 10 MB paste ends with a message and the rows stay', /10\.0 MB/.test(pasted) &&
          JSON.stringify(await formRows(page)) === JSON.stringify(rowsBefore), pasted);
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 13, 1, 2, 3, 0, 255, 254])], 'photo.png'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
    });
    await page.waitForFunction(() => /photo\.png/.test(document.getElementById('message').textContent), {timeout: 10000});
    check('a binary file dropped ends with a message and the rows stay', /is not text/.test(await text(page, '#message')) &&
          JSON.stringify(await formRows(page)) === JSON.stringify(rowsBefore));
    const crlf = Buffer.from(sample.toString().replace(/\n/g, '\r\n'));
    const nativeCrlf = nativeRun('native-crlf', crlf);
    const bs = await dataset(page, 'fitDone');
    await page.evaluate((v) => {
      const dt = new DataTransfer();
      dt.setData('text/plain', v);
      document.getElementById('paste').dispatchEvent(new ClipboardEvent('paste', {clipboardData: dt, bubbles: true, cancelable: true}));
    }, crlf.toString());
    await waitDone(page, 'fitDone', bs);
    check('a pasted file with CR LF is fitted as it is', (await text(page, '#stdout')) === nativeCrlf.stdout.replace(/\r/g, '') &&
          (await page.evaluate(() => document.getElementById('file-source').textContent)).includes(crlf.length + ' bytes'));
  },

  async 'a spreadsheet\'s rows pasted, six sweeps dropped: the bytes of elemfit --import'() {
    // Six NEC-2 rods (tests/data/nec_rods.csv), noted in a spreadsheet.
    const rods = [[4, 996.6, 142.7196], [5, 993.9, 142.6766], [6, 991.5, 142.6418], [8, 987.2, 142.6114],
                  [10, 983.4, 142.6138], [6, 899.7, 156.9652]];
    const comma = (x) => String(x).replace('.', ',');
    const rows = 'No\tLength [mm]\tDia [mm]\tf [MHz]\n'
      + rods.map(([d, l, f], i) => `${i + 1}\t${comma(l)}\t${d}\t${comma(f.toFixed(3))}\n`).join('');
    const byHand = nativeImport('import-rows', {'rows.txt': rows}, ['--import', 'rows.txt']);
    const sweeps = Object.fromEntries(rods.map(([, , f], i) => [`rod${i + 1}.s1p`, gapSweep(f)]));
    const named = rows.split('\n').map((l, i) => (i === 0 || !l ? l : l.replace(/[^\t]*$/, `rod${i}.s1p`))).join('\n');
    const bySweep = nativeImport('import-sweeps', {'rows.txt': named, ...sweeps}, ['--import', 'rows.txt']);
    check('native --import reads the rows and the sweeps', byHand.status === 0 && bySweep.status === 0,
          byHand.stderr + bySweep.stderr);

    for (const width of [1280, 360]) {
      const page = await newPage(width, 900);
      await page.goto(pageUrl);
      await page.waitForSelector('#r0n');
      await pasteTable(page, rows);
      const loaded = await page.evaluate(() => ({file: document.getElementById('file-source').textContent,
        message: document.getElementById('message').textContent, stdout: document.getElementById('stdout').textContent}));
      check(`${width} px: the pasted rows are read as --import reads them, and fitted`,
            loaded.file.includes(`${byHand.table.length} bytes`) && /read as rows/.test(loaded.message) &&
            /RMS ERROR/.test(loaded.stdout), JSON.stringify(loaded));
      check(`${width} px: ... into the bytes it writes`,
            (await text(page, '#file-view')) === byHand.table.toString().replace(/\r/g, ''));

      // The six sweeps dropped on the first row fill the six frequencies.
      await page.evaluate((files) => {
        const dt = new DataTransfer();
        for (const [name, body] of Object.entries(files)) dt.items.add(new File([body], name));
        document.getElementById('r0f').dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
      }, sweeps);
      await page.waitForFunction(() => /rod6\.s1p/.test((document.getElementById('note5') || {}).textContent || ''),
                                 {timeout: 30000});
      const shown = await page.evaluate(() => ({f: [0, 1, 2, 3, 4, 5].map((i) => document.getElementById(`r${i}f`).value),
        note: document.getElementById('note5').textContent, file: document.getElementById('file-view').textContent}));
      check(`${width} px: each sweep's resonance fills its row, with its method and resolution`,
            shown.f.join(' ') === rods.map(([, , f]) => f.toFixed(3)).join(' ') &&
            shown.note === 'From rod6.s1p: 156.965 MHz by x0, resolution 0.01 MHz.', JSON.stringify(shown));
      check(`${width} px: the form writes the bytes --import writes from the sweeps`,
            shown.file === bySweep.table.toString().replace(/\r/g, ''), shown.file);
      const b = await dataset(page, 'fitDone');
      await page.click('#fit');
      await waitDone(page, 'fitDone', b);
      const verdict = await text(page, '#verdict');
      check(`${width} px: the table from the sweeps is fitted`, /^\d rods fitted/.test(verdict), verdict);
      if (shotDir) {
        await page.evaluate(() => document.getElementById('rows').scrollIntoView());
        await page.screenshot({path: path.join(shotDir, `page-sweeps-${width}.png`)});
      }
      await page.close();
    }
  },

  async 'a run the worker must stop'() {
    const setup = await withSample();
    const rowsBefore = await formRows(setup);
    await setup.close();
    const slow = await newPage();
    await slow.evaluateOnNewDocument(() => { window.elemfitTimeoutMs = 1; });
    await slow.goto(pageUrl);
    await slow.waitForSelector('#r8f');
    await slow.click('#fit');
    await slow.waitForFunction(() => /was stopped/.test(document.getElementById('verdict').textContent), {timeout: 10000});
    check('a stopped run ends with a message and the rows stay', /did not run: the run took longer than/.test(await text(slow, '#verdict')) &&
          JSON.stringify(await formRows(slow)) === JSON.stringify(rowsBefore));
  },

  async '?timeout=1 in the address stops nothing and is not carried on'() {
    const page = await newPage();
    await page.goto(pageUrl + '?timeout=1');
    await page.waitForSelector('#r0n');
    await pasteTable(page, sample);
    check('with ?timeout=1 the sample is fitted', (await text(page, '#stdout')) === native.stdout.replace(/\r/g, ''),
          await text(page, '#verdict'));
    await page.click('#copy-link');
    const link = await page.$eval('#link', (e) => e.value);
    check('"Copy link" leaves the query out', link === pageUrl + '#t=' + sample.toString('base64url'), link);
  },

  async 'links never replace the own table'() {
    const own = await withSample();
    await own.close();
    const other = Buffer.from(sample.toString().replace('  1480.000', '  1490.000'));
    const linkA = pageUrl + '#t=' + typoTable.toString('base64url');
    const waitVerdict = (p, re) => p.waitForFunction((src) => new RegExp(src).test(document.getElementById('file-view').textContent) &&
      document.getElementById('stdout').textContent !== '', {timeout: 30000}, re);
    // A link, then a second one entered in the same tab, then a reload.
    const tab = await newPage();
    await tab.goto(linkA);
    await waitVerdict(tab, '174\\.787');
    const before = await dataset(tab, 'fitDone');
    await tab.evaluate((h) => { location.hash = h; }, '#t=' + other.toString('base64url'));
    await waitDone(tab, 'fitDone', before);
    check('a second link entered in the same tab is opened', (await text(tab, '#file-view')) === other.toString() &&
          /own table is kept/.test(await text(tab, '#banner')), await text(tab, '#file-view'));
    await tab.reload();
    await tab.waitForFunction(() => document.body.dataset.fitDone, {timeout: 30000});
    check('after a reload the link\'s table is shown and the own table still offered',
          (await text(tab, '#file-view')) === other.toString() && !(await tab.$eval('#banner', (e) => e.hidden)));
    // Two more links, each in a new tab, then "Bring back my table".
    const a = await newPage();
    await a.goto(linkA);
    await a.waitForFunction(() => document.body.dataset.fitDone, {timeout: 30000});
    const b = await newPage();
    await b.goto(pageUrl + '#t=' + other.toString('base64url'));
    await b.waitForFunction(() => document.body.dataset.fitDone, {timeout: 30000});
    await b.click('#restore-own');
    check('after two links "Bring back my table" brings back the own table', (await text(b, '#file-view')) === sample.toString(),
          await text(b, '#file-view'));
    const plain = await newPage();
    await plain.goto(pageUrl);
    await plain.waitForSelector('#r8f');
    check('a page without a link shows the own table', (await text(plain, '#file-view')) === sample.toString());
    // An edit makes the link's table the own one.
    await a.bringToFront();
    await a.click('#r0d', {clickCount: 3});
    await a.keyboard.type('7');
    const fresh = await newPage();
    await fresh.goto(pageUrl);
    await fresh.waitForSelector('#r0d');
    check('a link\'s table edited becomes the own table', (await fresh.$eval('#r0d', (e) => e.value)) === '7' &&
          (await a.$eval('#banner', (e) => e.hidden)));
  },

  async 'links the page refuses'() {
    const own = await withSample();
    await own.close();
    for (const [what, hash, words] of [['characters outside base64url', '#t=ab+cd', /"\+" at character 3, which base64url does not use/],
      ['a binary file', '#t=' + Buffer.from([0x89, 0x50, 0, 0, 1, 2]).toString('base64url'), /is not text/],
      ['an empty table part', '#t=', /is empty/]]) {
      const page = await newPage();
      await page.goto(pageUrl + hash);
      await page.waitForSelector('#r8f');
      const shown = await page.evaluate(() => ({message: document.getElementById('message').textContent,
        banner: document.getElementById('banner').hidden ? '' : document.getElementById('banner').textContent,
        file: document.getElementById('file-view').textContent}));
      check(`a link with ${what} is refused with a word, no banner, the own table kept`, words.test(shown.message) &&
            shown.banner === '' && shown.file === sample.toString(), JSON.stringify(shown));
      await page.close();
    }
  },

  async 'a load during a run: only the table shown is fitted and shown'() {
    const page = await newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');
    // The first fit waits for the module to compile; the second table is
    // pasted before it ends.
    await page.evaluate((first, second) => {
      document.getElementById('load').open = true;
      const paste = document.getElementById('paste');
      paste.value = first;
      document.getElementById('paste-load').click();
      paste.value = second;
      document.getElementById('paste-load').click();
    }, sample.toString(), typoTable.toString());
    await page.waitForFunction(() => document.body.dataset.fitEnded === '2', {timeout: 30000});
    const shown = await page.evaluate(() => ({done: document.body.dataset.fitDone, stdout: document.getElementById('stdout').textContent,
      verdict: document.getElementById('verdict').textContent, file: document.getElementById('file-view').textContent}));
    check('a table pasted during a run is fitted, and only its result is shown', shown.done === '1' &&
          shown.stdout === nativeTypo.stdout.replace(/\r/g, '') && /Suspect: element 4/.test(shown.verdict) &&
          shown.file === typoTable.toString(), JSON.stringify(shown));

    // "New table" during a run: no result under the empty table.
    await page.evaluate(() => { document.getElementById('fit').click(); document.getElementById('new-table').click(); });
    await page.waitForFunction(() => document.body.dataset.fitEnded === '3', {timeout: 30000});
    check('"New table" during a run: the run\'s result is not shown', await page.evaluate(() =>
      document.getElementById('results').hidden && document.body.dataset.fitDone === '1'));
  },

  async 'Fit during a Cut'() {
    const page = await withSample();
    await page.type('#cut-f', '145');
    await page.type('#cut-d', '6');
    const [cutBefore, fitBefore] = [await dataset(page, 'cutDone'), await dataset(page, 'fitDone')];
    await page.evaluate(() => { document.getElementById('cut').click(); document.getElementById('fit').click(); });
    await waitDone(page, 'cutDone', cutBefore);
    await waitDone(page, 'fitDone', fitBefore);
    const cutOut = await text(page, '#cut-out');
    const verdict = await text(page, '#status-words');
    check('Fit during a Cut: both run, each shows its own result', /fit is complete \(exit status 0\)/.test(verdict) &&
          cutOut === nativeCut.stderr.toString() + nativeCut.stdout.toString(), JSON.stringify([verdict, cutOut]));
  },

  async 'what storage holds is checked before it is shown'() {
    const page = await newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');
    await page.evaluate(() => localStorage.setItem('elemfit.table',
      JSON.stringify({rows: Array(20000).fill(['1', '6', '1480', '94.606', 0]), file: null})));
    const t0 = Date.now();
    await page.reload();
    await page.waitForSelector('#r0n');
    const ms = Date.now() - t0;
    const shown = await page.evaluate(() => ({message: document.getElementById('message').textContent,
                                              rows: document.querySelectorAll('#rows-body tr[data-row]').length}));
    check('20,000 stored rows are refused at once, with a word', ms < 5000 && shown.rows === 1 &&
          /20000 rows; the form holds at most 30/.test(shown.message), JSON.stringify({ms, ...shown}));
  },

  async 'the chart keeps only what the program writes'() {
    const page = await withSample();
    const got = await page.evaluate(() => {
      const svg = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" onload="window.ran=1">'
        + '<script>window.ran=2</script><foreignObject><img xmlns="http://www.w3.org/1999/xhtml" src="x" onerror="window.ran=3"/></foreignObject>'
        + '<g data-element="1"><title>t</title><circle r="4" onmouseover="window.ran=4" fill="url(#a)"/></g>'
        + '<a xlink:href="javascript:window.ran=5"><text x="1">click</text></a><image href="data:image/png;base64,AA"/>'
        + '<set attributeName="onclick" to="window.ran=6"/><style>*{fill:url(http://x/)}</style></svg>';
      const box = document.createElement('div');
      document.body.appendChild(box);
      /* global elemfitResults */
      elemfitResults.showChart(box, new TextEncoder().encode(svg));
      box.querySelector('circle').dispatchEvent(new MouseEvent('mouseover'));
      return {html: box.innerHTML, ran: window.ran || 0};
    });
    check('a hostile FIT.SVG is shown without its scripts, links, styles or foreign parts', got.ran === 0 &&
          !/script|foreignObject|onload|onmouse|href|<a|<image|<set|<style|url/i.test(got.html) && /<circle r="4"/.test(got.html),
          JSON.stringify(got));
  },

  async 'the form works while the program is prepared'() {
    // The packed module held from the worker, which unpacks and compiles
    // it, until the table is typed and Fit pressed.
    const page = await newPage();
    await page.evaluateOnNewDocument(() => {
      /* global Worker */
      const post = Worker.prototype.postMessage;
      const gate = new Promise((resolve) => { window.releaseCompile = resolve; });
      Worker.prototype.postMessage = function (message, transfer) {
        if (message && message.packed) gate.then(() => post.call(this, message, transfer));
        else post.call(this, message, transfer);
      };
    });
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');
    const first = await text(page, '#fit-state');
    await typeTable(page, sample);
    const b = await dataset(page, 'fitDone');
    await page.click('#fit');
    const waiting = await text(page, '#fit-state');
    const typed = await text(page, '#file-view');
    await page.evaluate(() => window.releaseCompile());
    await waitDone(page, 'fitDone', b);
    check('while the program is prepared the form takes the table and Fit waits, saying so',
          first === 'Preparing the program…' && waiting === 'Preparing the program…' && typed === sample.toString() &&
          (await text(page, '#stdout')) === native.stdout.replace(/\r/g, ''), JSON.stringify([first, waiting]));
  },

  async 'no worker: the program runs in the page'() {
    const page = await newPage();
    await page.evaluateOnNewDocument(() => { window.Worker = function () { throw new Error('no workers here'); }; });
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');
    await pasteTable(page, sample);
    check('without a worker the page runs the fit itself', (await text(page, '#stdout')) === native.stdout.replace(/\r/g, ''));
  },

  async 'at 360 pixels and at 200 % zoom'() {
    // 200 %: 1280 px at a device scale of 2 shows as 640 CSS pixels.
    for (const [name, w, scale, table] of [['page-360.png', 360, 1, sample], ['page-200pct.png', 640, 2, sample],
      ['page-typo-360.png', 360, 1, typoTable]]) {
      const at = name.replace(/^page-|\.png$/g, '');
      const p = await newPage(w, 800, scale);
      await p.goto(pageUrl);
      await p.waitForSelector('#r0n');
      await pasteTable(p, table);
      const fitted = await p.evaluate(() => {
        const v = document.getElementById('verdict').getBoundingClientRect();
        const head = document.querySelector('#verdict .head');
        return {top: v.top, bottom: v.bottom, left: v.left, right: v.right, vh: window.innerHeight, vw: window.innerWidth,
                size: parseFloat(window.getComputedStyle(head).fontSize), text: head.textContent};
      });
      check(`the verdict is in view and readable after the fit at ${at}`, fitted.top >= 0 && fitted.top < fitted.vh &&
            fitted.left >= 0 && fitted.right <= fitted.vw && fitted.size >= 14, JSON.stringify(fitted));
      // Every marker inside the chart's visible box.
      const marks = await p.evaluate(() => {
        const box = document.getElementById('chart').getBoundingClientRect();
        const out = [];
        for (const g of document.querySelectorAll('#chart svg g[data-element]')) {
          const r = g.getBoundingClientRect();
          if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.right > window.innerWidth || r.left < 0) {
            out.push(`${g.dataset.element}: ${r.left}..${r.right} of ${box.left}..${box.right}`);
          }
        }
        return {count: document.querySelectorAll('#chart svg g[data-element]').length, out};
      });
      check(`every marker is inside the chart's visible box at ${at}`, marks.count >= 9 && marks.out.length === 0,
            JSON.stringify(marks));
      await p.type('#cut-f', '145');
      await p.type('#cut-d', '6');
      await p.evaluate(() => window.scrollTo(0, 0));
      const b = await dataset(p, 'cutDone');
      await p.click('#cut');
      await waitDone(p, 'cutDone', b);
      const cutSeen = await p.evaluate(() => {
        const first = document.querySelector('#cut-words p');
        const r = first.getBoundingClientRect();
        return {top: r.top, bottom: r.bottom, right: r.right, vh: window.innerHeight, vw: window.innerWidth,
                size: parseFloat(window.getComputedStyle(first).fontSize), text: first.textContent};
      });
      check(`the cut's answer is scrolled into view and readable at ${at}`, cutSeen.top >= 0 && cutSeen.bottom <= cutSeen.vh &&
            cutSeen.right <= cutSeen.vw && cutSeen.size >= 14 && /cut to [\d.]+ mm, measure/.test(cutSeen.text),
            JSON.stringify(cutSeen));
      if (shotDir) await p.screenshot({path: path.join(shotDir, name), fullPage: true});
      const overflow = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      check(`no sideways scrolling at ${at}`, overflow <= 0, overflow);
      const words = await text(p, '#cut-words');
      check(`the cut's interval is in words at ${at}`, /95 % interval/.test(words), words);
      // Section 3 in plain sentences: the program's words and column names
      // only behind a disclosure.
      const said = await p.evaluate(() => {
        const copy = document.getElementById('cut-section').cloneNode(true);
        for (const e of copy.querySelectorAll('details, table, script')) e.remove();
        return {rule: document.getElementById('cut-rule').textContent, main: copy.textContent.replace(/\s+/g, ' '),
                program: document.getElementById('cut-rule-program').textContent};
      });
      check(`section 3 gives the rule in plain sentences at ${at}`, /^[A-Z][^_]*\.$/.test(said.rule) &&
            !/\w_\w/.test(said.main) && /pi95_high_mm/.test(said.program), JSON.stringify(said));
      // A tap on a marker shows its details; a tap on the chart opens it
      // full size.
      await p.evaluate(() => document.getElementById('chart').scrollIntoView());
      const marker = await p.$('#chart svg g[data-element="3"]');
      await marker.tap();
      const info = await text(p, '#marker-info');
      const title = await p.$eval('#chart svg g[data-element="3"] title', (t) => t.textContent);
      check(`a tap on a marker shows its details at ${at}`, info === title && info.length > 0, info);
      const svgBox = await p.$eval('#chart svg', (e) => { const r = e.getBoundingClientRect(); return {x: r.left + 5, y: r.top + 5}; });
      await p.touchscreen.tap(svgBox.x, svgBox.y);
      const full = await p.evaluate(() => ({shown: !document.getElementById('chart-full').hidden,
        width: (document.querySelector('#chart-full svg') || {getBoundingClientRect: () => ({width: 0})}).getBoundingClientRect().width}));
      check(`a tap on the chart opens it full size at ${at}`, full.shown && full.width > w, JSON.stringify(full));
      await p.click('#chart-close');
      await p.close();
    }
  },

  async 'the sample button, the empty form, the decimal comma and the dark scheme'() {
    const page = await newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('#r0n');
    const before = await page.evaluate(() => ({numbers: [...document.querySelectorAll('h2')].map((h) => h.textContent),
      placeholder: document.getElementById('r0f').placeholder}));
    // Fit on the empty form: what to enter, no run.
    const b = await dataset(page, 'fitEnded');
    await page.click('#fit');
    await waitDone(page, 'fitEnded', b);
    const empty = await page.evaluate(() => ({message: document.getElementById('message').textContent,
                                              results: document.getElementById('results').hidden}));
    check('Fit on the empty form says what to enter', /nothing to fit yet: enter one row per rod/.test(empty.message) &&
          /Try the sample/.test(empty.message) && !/KO-|ERR|exit status/.test(empty.message) && empty.results, JSON.stringify(empty));
    check('the fields have placeholders', before.placeholder !== '', before.placeholder);
    // Try the sample: the form holds the sample, fitted.
    const f = await dataset(page, 'fitDone');
    await page.click('#try-sample');
    await waitDone(page, 'fitDone', f);
    check('"Try the sample" fills the form with the sample and fits it', (await text(page, '#file-view')) === sample.toString() &&
          (await text(page, '#stdout')) === native.stdout.replace(/\r/g, ''),
          await text(page, '#file-view'));
    const after = await page.$$eval('h2', (hs) => hs.map((h) => h.textContent));
    check('the headings are numbered the same before and after a fit', JSON.stringify(before.numbers) === JSON.stringify(after) &&
          after.join('|') === '1. Your elements|2. Result|3. Length to cut', JSON.stringify([before.numbers, after]));
    // A decimal comma, as a phone's keypad gives it.
    await page.click('#r0f', {clickCount: 3});
    await page.keyboard.type('94,606');
    check('a decimal comma reads as the point', (await text(page, '#file-view')).split('\n')[0] === ' 1     6.000  1480.000    94.606' &&
          (await page.$eval('#r0f', (e) => e.getAttribute('aria-invalid'))) === 'false', await text(page, '#file-view'));
    // The dark scheme follows the system's.
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: 'dark'}]);
    const bg = await page.evaluate(() => window.getComputedStyle(document.body).backgroundColor);
    check('the page follows the system\'s dark scheme', /rgb\((\d+), \1, \1\)/.test(bg) && Number(/\d+/.exec(bg)[0]) < 60, bg);
    if (shotDir) {
      await page.setViewport({width: 1280, height: 900});
      await page.screenshot({path: path.join(shotDir, 'page-dark-1280.png'), fullPage: true});
      await page.setViewport({width: 360, height: 800});
      await page.screenshot({path: path.join(shotDir, 'page-dark-360.png'), fullPage: true});
    }
  },

  async 'the cut list, and print'() {
    const page = await withSample();
    await page.type('#cut-f', '144 145,5 146');
    await page.type('#cut-d', '6');
    const b = await dataset(page, 'cutDone');
    await page.click('#cut');
    await waitDone(page, 'cutDone', b);
    const list = await page.$$eval('#cut-list tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
    check('several targets at once make a cut list', JSON.stringify(list) === '["144.000","145.500","146.000"]', JSON.stringify(list));
    await page.emulateMediaType('print');
    const shown = await page.evaluate(() => {
      const seen = (sel) => { const e = document.querySelector(sel); return Boolean(e && e.getClientRects().length); };
      return {table: seen('#rows'), list: seen('#cut-list'), chart: seen('#chart svg'), header: seen('header'),
              verdict: seen('#verdict'), buttons: seen('.buttons'), details: seen('#details'), form: seen('#cut-form'),
              words: seen('#cut-words'), downloads: seen('#downloads'), file: seen('#file-view')};
    });
    check('print shows the table, the cut list and the chart, nothing else', shown.table && shown.list && shown.chart &&
          !shown.header && !shown.verdict && !shown.buttons && !shown.details && !shown.form && !shown.words &&
          !shown.downloads && !shown.file, JSON.stringify(shown));
    if (shotDir) await page.pdf({path: path.join(shotDir, 'page-print.pdf')});
  },

  async '"Remove the last row" and "New table" can be undone'() {
    const page = await withSample();
    const kept = await formRows(page);
    await page.click('#remove-row');
    const removed = await formRows(page);
    await page.click('#message #undo');
    const back = await formRows(page);
    check('"Remove the last row" is undone', removed.length === kept.length - 1 && JSON.stringify(back) === JSON.stringify(kept),
          JSON.stringify([removed.length, back.length]));
    await page.click('#new-table');
    const cleared = await formRows(page);
    await page.click('#message #undo');
    check('"New table" clears, and Undo brings the table back', JSON.stringify(cleared) === JSON.stringify([['1', '', '', '']]) &&
          JSON.stringify(await formRows(page)) === JSON.stringify(kept) && (await text(page, '#file-view')) === sample.toString(),
          JSON.stringify(cleared));
  },
};


// ---- the benchmark ------------------------------------------------------------
// A link that carries the sample table, from navigation to the DOM showing
// the verdict and the chart, against a blank page whose one <p> a script
// writes, loaded the same way: each load in a fresh browser context (no
// cache, no storage), the browser started once beforehand and not counted,
// the loads interleaved (link, blank, link, ...), LOADS of each at every
// CPU throttle. Two clocks: the driver's, from the call that navigates to
// the moment it sees the DOM done (as a user who opens the link waits),
// and the page's own (performance.now() from the navigation's start, when a
// mutation observer first sees the DOM done), which leaves out the
// driver's round trips.
const LOADS = 7;
const THROTTLES = [1, 4];

async function timedLoad(url, done, rate) {
  const ctx = await browser.createBrowserContext();
  try {
    const page = await ctx.newPage();
    await page.setViewport({width: 1280, height: 900});
    await page.setOfflineMode(true);
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await page.emulateCPUThrottling(rate);
    await page.evaluateOnNewDocument((test) => {
      const isDone = new Function('return (' + test + ')();');
      const look = () => {
        if (window.benchShownAt === undefined && isDone()) window.benchShownAt = performance.now();
      };
      /* global MutationObserver */
      new MutationObserver(look).observe(document, {childList: true, subtree: true, characterData: true});
    }, done.toString());
    const t0 = performance.now();
    await page.goto(url, {waitUntil: 'domcontentloaded'});
    await page.waitForFunction(() => window.benchShownAt !== undefined, {timeout: 60000, polling: 'mutation'});
    const driver = performance.now() - t0;
    return {driver, page: await page.evaluate(() => window.benchShownAt)};
  } finally {
    await ctx.close();
  }
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[(s.length - 1) >> 1];
}

async function bench() {
  const size = fs.statSync(path.join(pageDir, 'index.html')).size;
  const blankUrl = pathToFileURL(path.join(scratch, 'blank.html')).href;
  fs.writeFileSync(path.join(scratch, 'blank.html'), '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">'
    + '<title>blank</title></head><body>\n<script>document.body.appendChild(document.createElement(\'p\'))'
    + '.textContent = \'blank\';</script>\n</body></html>\n');
  const linkUrl = pageUrl + '#t=' + sample.toString('base64url');
  const linkDone = () => {
    const v = document.getElementById('verdict');
    const c = document.getElementById('chart');
    return Boolean(v && v.textContent.trim() && c && c.querySelector('svg'));
  };
  const blankDone = () => Boolean(document.querySelector('body p'));
  // One load of each first, uncounted: the files into the system's cache.
  await timedLoad(linkUrl, linkDone, 1);
  await timedLoad(blankUrl, blankDone, 1);
  const parts = [];
  for (const rate of THROTTLES) {
    const link = [], blank = [];
    for (let i = 0; i < LOADS; i++) {
      link.push(await timedLoad(linkUrl, linkDone, rate));
      blank.push(await timedLoad(blankUrl, blankDone, rate));
    }
    const figures = [];
    for (const clock of ['driver', 'page']) {
      const l = link.map((x) => x[clock]), b = blank.map((x) => x[clock]);
      const ms = (xs) => xs.map((x) => Math.round(x)).join(' ');
      console.log(`bench: ${rate}x CPU, ${clock}'s clock: link ${ms(l)} ms; blank ${ms(b)} ms`);
      const ml = median(l), mb = median(b);
      figures.push(`${clock}'s clock link ${Math.round(ml)} ms, blank ${Math.round(mb)} ms, ratio ${(ml / mb).toFixed(2)}`);
    }
    parts.push(`${rate}x CPU: ${figures.join(', ')}`);
  }
  const line = `${new Date().toISOString().slice(0, 10)} index.html ${size} bytes; link to verdict and chart, `
    + `sample, median of ${LOADS} fresh loads each, interleaved: ${parts.join('; ')}; `
    + `first click on Fit in the test ${clickToResult} ms; chromium ${(await browser.version())}; ${os.cpus().length} cores\n`;
  fs.appendFileSync(benchFile, line);
  console.log('bench: ' + line.trim());
}

let clickToResult = null;
try {
  if (shotDir) fs.mkdirSync(shotDir, {recursive: true});
  for (const [name, run] of Object.entries(cases)) {
    if (onlyCases && !onlyCases.test(name)) continue;
    console.log('-- ' + name);
    context = await browser.createBrowserContext({downloadBehavior: {policy: 'allow', downloadPath: downloads}});
    try {
      await run();
    } catch (e) {
      check(`${name}: ran to its end`, false, (e && e.stack) || e);
    } finally {
      await context.close();
    }
  }
  check('no uncaught exception in the page', pageErrors.length === 0, pageErrors.join('\n'));

  if (benchFile) await bench();
} catch (e) {
  check('the test ran to its end', false, e && e.stack || e);
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
  if (!failed) fs.rmSync(scratch, {recursive: true, force: true});
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
