// What pasted or dropped text is, by one rule, and the program's answers
// for it: rows go to elemfit --import, sweeps to elemfit --resonance (run
// in the module, as on the command line), an ELEMENT.DAT is used as it is.
// No page here: every function takes values and returns values
// (tests/web/unit).
const elemfitIntake = (() => {
  'use strict';

  const METHODS = ['x0', 'dip', 's21'];

  function isSweepName(name) { return /\.s[12]p$/i.test(String(name)); }

  // A line the loader reads as an element in ELEMENT.DAT's columns
  // (I2,3F10.3): its number, 1 to 99, and three fields it can read.
  function columnsRow(line) {
    const n = line.slice(0, 2).trim();
    if (!/^\+?\d+$/.test(n)) return null;
    const values = elemfitTable.COLS.slice(1).map((c) => elemfitTable.fieldValue(line.slice(c.first, c.first + c.width)));
    if (values.some((v) => v === null || !(v > 0))) return null;
    return {n: Number(n), values};
  }

  // Whether every line of text, up to the line that ends the table, is an
  // element in the columns, numbered 1, 2, 3, ... in order, nine at most
  // (or none: the table " 0" is the program's to answer).
  function inColumns(text) {
    let count = 0;
    for (const raw of text.split('\n')) {
      const line = raw.replace(/\r$/, '');
      if (!line.trim()) continue;
      if (/^ *(?:[+-]?0+ *)?$/.test(line.slice(0, 2))) return true;
      const row = columnsRow(line);
      if (!row || row.n !== ++count || count > 9) return false;
    }
    return count > 0;
  }

  // What text is, by the first of these that holds:
  //   'sweep'    a Touchstone option line (# ...) or [Version]: a sweep
  //   'rows'     tabs, semicolons or commas: rows for elemfit --import
  //   'element'  every line an element in ELEMENT.DAT's columns: the file
  //   'ask'      anything else: rows separated by blanks, or a file the
  //              loader may read otherwise; the user says which
  function kind(text) {
    if (/^[ \t]*(?:#|\[version\])/im.test(text)) return 'sweep';
    if (/[\t;,]/.test(text)) return 'rows';
    if (inColumns(text)) return 'element';
    return 'ask';
  }

  // The arguments of the runs: --method only when it is not the default.
  function methodArgs(method) {
    if (!METHODS.includes(method)) throw new Error('no such method: ' + method);
    return method === 'x0' ? [] : ['--method', method];
  }
  // A name as the program's argument: one that begins with "-" would be
  // taken for an option.
  function argName(name) { return name.startsWith('-') ? './' + name : name; }
  function importArgs(rowsName, method) { return ['--import', argName(rowsName), ...methodArgs(method)]; }
  function resonanceArgs(names, method) { return ['--resonance', ...names.map(argName), ...methodArgs(method)]; }

  // The name the rows are given in the module's file system: their own,
  // unless it is one the import writes or one of the sweeps.
  function rowsName(name, sweepNames) {
    const n = String(name || '');
    const taken = new Set(sweepNames.map((s) => s.toUpperCase()));
    if (!n || /^ELEMENT\.(DAT|BAK)$/i.test(n) || taken.has(n.toUpperCase()) || n.includes('/')) return 'rows.txt';
    return n;
  }

  // elemfit --resonance's answers, by file name: {mhz, method, step, line,
  // warnings} for each file it read, {refused} for each it refused.
  function resonances(names, stdout, stderr) {
    const got = {};
    for (const name of names) {
      const shown = argName(name);
      const at = (s) => s.startsWith(shown + ': ') ? s.slice(shown.length + 2) : null;
      const r = {warnings: []};
      for (const line of stdout.split('\n')) {
        const rest = at(line);
        const m = rest && /^(\d+\.\d{3}) MHz by (x0|dip|s21), resolution (\S+) MHz$/.exec(rest);
        if (m) Object.assign(r, {mhz: m[1], method: m[2], step: m[3], line});
      }
      for (const line of stderr.split('\n')) {
        const rest = line.startsWith('elemfit: ') ? at(line.slice(9)) : null;
        if (rest === null) continue;
        if (rest.startsWith('warning: ')) r.warnings.push(rest.slice(9));
        else r.refused = rest;
      }
      if (!r.mhz && !r.refused) r.refused = 'no resonance was given';
      got[name] = r;
    }
    return got;
  }

  // The row's note for a sweep's resonance: as --resonance gives it.
  function sweepNote(name, r) {
    return `From ${name}: ${r.mhz} MHz by ${r.method}, resolution ${r.step} MHz`
      + r.warnings.map((w) => `; ${w}`).join('') + '.';
  }

  // Which rows get the sweeps dropped: from the row dropped on, one each;
  // dropped on the form, from the first row without a frequency.
  function sweepRows(rows, count, droppedOn) {
    let first = droppedOn;
    if (first === null || first === undefined) {
      first = rows.findIndex((r) => !String(r.f).trim());
      if (first < 0) first = rows.length;
    }
    return Array.from({length: count}, (_, k) => first + k);
  }

  return {METHODS, isSweepName, inColumns, kind, importArgs, resonanceArgs, rowsName, resonances, sweepNote, sweepRows};
})();
