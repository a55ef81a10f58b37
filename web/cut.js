// The cut: what `elemfit --cut` needs from the last fit, its tables read
// and put in words (so that a narrow screen shows the interval too), the
// targets of a cut list and the list as CSV. The columns are found by the
// names in the program's header line (contract.cutColumns: frequency,
// diameter, length, the interval's two ends and, where the program gives
// it, the trim rate); a table after a line "# without elements ..." is the
// one from the fit without the suspects.
const elemfitCut = (() => {
  'use strict';

  const [COL_F, COL_D, COL_L, COL_LOW, COL_HIGH, COL_TRIM] = ELEMFIT_CONTRACT.cutColumns;
  const NA = 'n/a';
  // The rule in plain words; the program's (--help's, with its column
  // names) go behind a disclosure.
  const PLAIN_RULE = 'Cut the rod to the long end of the 95 % interval, measure where it resonates, then trim it '
    + 'toward the length: each millimetre taken off raises the resonance.';
  const RULE = ELEMFIT_CONTRACT.cutRule || PLAIN_RULE;
  // What to do where no interval is given, as the program words it.
  const NO_INTERVAL = ELEMFIT_CONTRACT.cutRuleNoInterval
    || 'with no interval, measure one rod near the target first, or cut it a few millimetres long, measure, then trim toward the length';

  // The last fit's parameter file: that of the model its FIT.JSON names
  // (as --cut reads it), else the default model's.
  function parameterFile(last) {
    const {models, modelFiles} = ELEMFIT_CONTRACT;
    const report = last && last.files ? elemfitResults.parseJson(last.files['FIT.JSON']) : null;
    const i = report ? models.indexOf(report[ELEMFIT_CONTRACT.fitJson.model]) : -1;
    return modelFiles[i < 0 ? 0 : i];
  }

  // Why no cut can be made from the last fit (a sentence), or '' when it
  // can: the fit must have left its parameter file, for the table and the
  // model (where given) as they are now.
  function refusal(last, lastBytes, currentBytes, lastModel, model) {
    if (!last) return 'Fit first: the length comes from the parameters of the last fit.';
    const file = parameterFile(last);
    if (!last.files || !last.files[file]) {
      return `The last fit left no ${file} (see its result above): correct the table and fit again.`;
    }
    if (!elemfitStore.sameBytes(lastBytes, currentBytes)) {
      return 'The table has changed since the last fit: press Fit first, so that the length comes from this table.';
    }
    if (lastModel !== model) {
      return 'The model has changed since the last fit: press Fit first, so that the length comes from this model.';
    }
    return '';
  }

  // The files --cut reads, copied from the last fit: its FIT.JSON and the
  // parameters of the model it names.
  function files(last) {
    const file = parameterFile(last);
    const out = {[file]: new Uint8Array(last.files[file])};
    if (last.files['FIT.JSON']) out['FIT.JSON'] = new Uint8Array(last.files['FIT.JSON']);
    return out;
  }

  // The targets typed in the cut form: frequencies and diameters separated
  // by blanks or semicolons, a decimal comma read as a point; one diameter
  // serves every frequency. {args} for --cut, or {error} in words.
  function targets(fText, dText) {
    const split = (t) => String(t).trim().split(/[\s;]+/).filter(Boolean).map((v) => v.replace(/^([^,.]*),([^,.]*)$/, '$1.$2'));
    const fs = split(fText);
    const ds = split(dText);
    if (!fs.length) return {error: 'Enter the frequency you want, in MHz (several, separated by blanks, for a cut list).'};
    if (!ds.length) return {error: 'Enter the diameter of the new rod, in mm.'};
    if (ds.length !== 1 && ds.length !== fs.length) {
      return {error: `${fs.length} frequencies and ${ds.length} diameters: give one diameter for all, or one for each frequency.`};
    }
    const args = ['--cut'];
    fs.forEach((f, i) => args.push(f, ds.length === 1 ? ds[0] : ds[i]));
    return {args};
  }

  // The reason line --cut gives on standard error for a row with an n/a
  // ("elemfit: F MHz on D mm: ..."), without its head; '' when there is none.
  function reasonFor(stderr, f, d) {
    const head = `elemfit: ${f} MHz on ${d} mm: `;
    const line = stderr.replace(/\r/g, '').split('\n').find((l) => l.startsWith(head));
    return line ? line.slice(head.length).replace(/^the interval is n\/a: /, '') : '';
  }

  // --cut's standard output as tables: [{without: [element numbers] or
  // null, rows: [{f, d, l, low, high, trim}]}]; trim is null where the
  // program gives no trim rate.
  function tables(stdout) {
    const out = [];
    let names = null;
    let without = null;
    let current = null;
    for (const line of stdout.replace(/\r/g, '').split('\n')) {
      const t = line.trim();
      if (!t) continue;
      if (t.startsWith('#')) {
        without = /without/.test(t) ? (t.match(/\d+/g) || []).map(Number) : null;
        current = null;
        continue;
      }
      const v = t.split(/\s+/);
      if (v.includes(COL_F) && v.includes(COL_L)) { names = v; current = null; continue; }
      if (!names || v.length !== names.length) continue;
      const at = (name) => (name && names.includes(name) ? v[names.indexOf(name)] : null);
      if ([COL_F, COL_D, COL_L, COL_LOW, COL_HIGH].some((n) => !names.includes(n))) continue;
      if (!current) { current = {without, rows: []}; out.push(current); }
      current.rows.push({f: at(COL_F), d: at(COL_D), l: at(COL_L), low: at(COL_LOW), high: at(COL_HIGH),
                         trim: COL_TRIM ? at(COL_TRIM) : null});
    }
    return out;
  }

  function trimWords(trim) {
    const k = Number(trim);
    if (trim === null || trim === NA || !Number.isFinite(k)) return '';
    return `; each millimetre you take off raises it by about ${Math.round(k)} kHz`;
  }

  // One row's advice: cut to the interval's long end, measure, trim toward
  // the length; where there is no long end, what to do instead.
  function advice(row, why) {
    const {l, low, high} = row;
    if (l === NA) return 'no length (the reason is in the notes).';
    const reason = why ? `: ${why}` : ' (the reason is in the notes)';
    if (high === NA) {
      const lowWords = low === NA ? '' : ` (its lower end is ${low} mm)`;
      // The program's reason may carry the advice already.
      if (why && why.includes(NO_INTERVAL)) return `length ${l} mm, but no long end of the 95 % interval${lowWords}${reason}.`;
      return `length ${l} mm, but no long end of the 95 % interval${lowWords}${reason}. `
        + NO_INTERVAL.charAt(0).toUpperCase() + NO_INTERVAL.slice(1) + '.';
    }
    return `cut to ${high} mm, measure${trimWords(row.trim)}; trim toward ${l} mm`
      + (low === NA ? ` (the interval has no lower end${reason}).` : ` (95 % interval ${low} to ${high} mm).`);
  }

  function elementsText(list) {
    if (list.length <= 1) return `element ${list[0]}`;
    return `elements ${list.slice(0, -1).join(', ')} and ${list[list.length - 1]}`;
  }

  // Sentences for --cut's output: for each target, from the fit without
  // the suspects first when the program gives it, then from all elements.
  // [{text, kind: 'plain' | 'without' | 'all' | 'fix'}].
  function advise(stdout, stderr = '') {
    const all = tables(stdout);
    const whole = all.find((t) => !t.without);
    const without = all.find((t) => t.without);
    const out = [];
    if (!whole) return out;
    whole.rows.forEach((row, i) => {
      const head = `${row.f} MHz on ${row.d} mm: `;
      const why = reasonFor(stderr, row.f, row.d);
      const other = without && without.rows[i];
      if (!other) { out.push({text: head + advice(row, why), kind: 'plain'}); return; }
      const names = elementsText(without.without);
      out.push({text: `${head}without ${names}, ${advice(other, '')}`, kind: 'without'});
      out.push({text: `Or correct ${names} and fit again.`, kind: 'fix'});
      out.push({text: `With all elements, ${names} included: ${advice(row, why)}`, kind: 'all'});
    });
    return out;
  }

  // The sentences alone.
  function sentences(stdout, stderr = '') { return advise(stdout, stderr).map((s) => s.text); }

  // A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end.
  function csvField(v) {
    const s = v === null || v === undefined ? '' : String(v);
    return /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
  }

  function csv(rows) { return rows.map((r) => r.map(csvField).join(',') + '\r\n').join(''); }

  // The cut list as CSV: the program's columns, with the fit each row comes
  // from ("all" or "without 5 8"), values as the program prints them.
  function listCsv(stdout) {
    const head = [COL_F, COL_D, COL_L, COL_LOW, COL_HIGH].concat(COL_TRIM ? [COL_TRIM] : [], ['fit']);
    const rows = [head];
    for (const t of tables(stdout)) {
      for (const r of t.rows) {
        rows.push([r.f, r.d, r.l, r.low, r.high].concat(COL_TRIM ? [r.trim] : [],
          [t.without ? 'without ' + t.without.join(' ') : 'all']));
      }
    }
    return csv(rows);
  }

  return {RULE, PLAIN_RULE, refusal, parameterFile, files, targets, tables, advise, sentences, csv, listCsv};
})();
