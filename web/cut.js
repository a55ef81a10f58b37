// The cut: what `elemfit --cut` needs from the last fit, and its table put
// in words, so that a narrow screen shows the interval too. The columns
// are found by the names in the program's header line (contract.cutColumns:
// frequency, diameter, length, the interval's two ends, the trim rate).
// With suspects in the fit a second table follows, after a blank line and
// a line that names the elements it leaves out (contract.cutWithoutHead).
const elemfitCut = (() => {
  'use strict';

  const [COL_F, COL_D, COL_L, COL_LOW, COL_HIGH, COL_TRIM] = ELEMFIT_CONTRACT.cutColumns;
  const WITHOUT = ELEMFIT_CONTRACT.cutWithoutHead;
  const NA = 'n/a';

  // Why no cut can be made from the last fit (a sentence), or '' when it
  // can: the fit must have left PARNEW.DAT, for the table as it is now.
  function refusal(last, lastBytes, currentBytes) {
    if (!last) return 'Fit first: the length comes from the parameters of the last fit.';
    if (!last.files || !last.files['PARNEW.DAT']) {
      return 'The last fit left no PARNEW.DAT (see its result above): correct the table and fit again.';
    }
    if (!elemfitStore.sameBytes(lastBytes, currentBytes)) {
      return 'The table has changed since the last fit: press Fit first, so that the length comes from this table.';
    }
    return '';
  }

  // The files --cut reads, copied from the last fit.
  function files(last) {
    const out = {'PARNEW.DAT': new Uint8Array(last.files['PARNEW.DAT'])};
    if (last.files['FIT.JSON']) out['FIT.JSON'] = new Uint8Array(last.files['FIT.JSON']);
    return out;
  }

  function interval(low, high, why) {
    const reason = why ? `: ${why}` : ' (the reason is in the notes above)';
    if (low === NA && high === NA) return `no interval${reason}.`;
    if (low === NA) return `the 95 % interval has no lower end and ends at ${high} mm${reason}.`;
    if (high === NA) return `the 95 % interval starts at ${low} mm and has no upper end${reason}.`;
    return `cut within the 95 % interval ${low} to ${high} mm.`;
  }

  // The reason line --cut gives on standard error for a row with an n/a
  // ("elemfit: F MHz on D mm: ..."), without its head; '' when there is none.
  function reasonFor(stderr, f, d, without = '') {
    const head = `elemfit: ${without ? `${without}: ` : ''}${f} MHz on ${d} mm: `;
    const line = stderr.replace(/\r/g, '').split('\n').find((l) => l.startsWith(head));
    return line ? line.slice(head.length).replace(/^the interval is n\/a: /, '') : '';
  }

  // --cut's standard output as tables: [{without, rows}], the first from
  // the fit of every element (without ''), then the one from the fit
  // without the suspects when given (without: 'without elements 5'); each
  // row {f, d, l, low, high, trim} as printed (trim '' from an elemfit
  // that did not print it).
  function tables(stdout) {
    const out = [];
    let names = null;
    let without = '';
    for (const line of stdout.replace(/\r/g, '').split('\n')) {
      const v = line.trim().split(/\s+/);
      if (line.startsWith(WITHOUT)) {
        without = line.slice(2);
        names = null;
      } else if (v[0] === COL_F) {
        names = v;
        out.push({without, rows: []});
      } else if (names && v.length === names.length) {
        const at = (name) => (names.indexOf(name) < 0 ? '' : v[names.indexOf(name)]);
        const cols = [COL_F, COL_D, COL_L, COL_LOW, COL_HIGH];
        if (cols.some((c) => names.indexOf(c) < 0)) continue;
        const [f, d, l, low, high] = cols.map(at);
        out[out.length - 1].rows.push({f, d, l, low, high, trim: at(COL_TRIM)});
      }
    }
    return out;
  }

  // One sentence per row of --cut's standard output, with the reason for an
  // n/a from its standard error when given; a row of the table without the
  // suspects begins with the elements it leaves out.
  function sentences(stdout, stderr = '') {
    const out = [];
    for (const {without, rows} of tables(stdout)) {
      for (const {f, d, l, low, high} of rows) {
        out.push(`${without ? `${without}: ` : ''}${f} MHz on ${d} mm: ` + (l === NA
          ? 'no length (the reason is in the notes above).'
          : `length ${l} mm; ${interval(low, high, reasonFor(stderr, f, d, without))}`));
      }
    }
    return out;
  }

  return {refusal, files, tables, sentences};
})();
