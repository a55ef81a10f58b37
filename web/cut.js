// The cut: what `elemfit --cut` needs from the last fit, and its table put
// in words, so that a narrow screen shows the interval too. The columns
// are found by the names in the program's header line (contract.cutColumns:
// frequency, diameter, length, the interval's two ends).
const elemfitCut = (() => {
  'use strict';

  const [COL_F, COL_D, COL_L, COL_LOW, COL_HIGH] = ELEMFIT_CONTRACT.cutColumns;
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
  function reasonFor(stderr, f, d) {
    const head = `elemfit: ${f} MHz on ${d} mm: `;
    const line = stderr.replace(/\r/g, '').split('\n').find((l) => l.startsWith(head));
    return line ? line.slice(head.length).replace(/^the interval is n\/a: /, '') : '';
  }

  // One sentence per row of --cut's standard output, with the reason for an
  // n/a from its standard error when given.
  function sentences(stdout, stderr = '') {
    const lines = stdout.replace(/\r/g, '').split('\n');
    const names = (lines[0] || '').trim().split(/\s+/);
    const at = (name) => names.indexOf(name);
    const cols = [COL_F, COL_D, COL_L, COL_LOW, COL_HIGH].map(at);
    if (cols.some((c) => c < 0)) return [];
    const out = [];
    for (const line of lines.slice(1)) {
      const v = line.trim().split(/\s+/);
      if (v.length !== names.length) continue;
      const [f, d, l, low, high] = cols.map((c) => v[c]);
      out.push(`${f} MHz on ${d} mm: ` + (l === NA
        ? 'no length (the reason is in the notes above).'
        : `length ${l} mm; ${interval(low, high, reasonFor(stderr, f, d))}`));
    }
    return out;
  }

  return {refusal, files, sentences};
})();
