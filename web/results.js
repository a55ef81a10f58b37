// The results: a run's exit status in words (from the contract's tables of
// statuses), the verdict drawn from FIT.JSON (named through the contract's
// keys), the chart, and the result files to download.
const elemfitResults = (() => {
  'use strict';

  const contract = ELEMFIT_CONTRACT;
  const jsonKey = contract.fitJson;
  const rowKey = contract.fitJsonRow;
  const RESULT_FILES = ['PARNEW.DAT', 'FIT.DAT', 'FIT.PNG', 'FIT.SVG', 'FIT.JSON', 'ELEMENT.DAT'];

  function text(bytes) { return new TextDecoder('utf-8').decode(bytes || new Uint8Array(0)); }

  function parseJson(bytes) {
    if (!bytes) return null;
    try { return JSON.parse(text(bytes)); } catch { return null; }
  }

  function capital(s) { return s.startsWith('elemfit') ? s : s.charAt(0).toUpperCase() + s.slice(1); }

  // The run's status in words: {cls: 'ok' | 'warn' | 'bad', head, more}. what is
  // 'fit' or 'cut'; the statuses and their meanings are the program's
  // (contract.runStatuses, contract.cutStatuses).
  function statusWords(r, what) {
    if (r.error !== null && r.error !== undefined) {
      return {cls: 'bad', head: `The program did not run: ${r.error}.`, more: 'Your rows are still in the form.'};
    }
    const table = what === 'cut' ? contract.cutStatuses : contract.runStatuses;
    const entry = table.find((s) => s.status === r.status);
    if (!entry) return {cls: 'bad', head: `elemfit ended with exit status ${r.status}.`};
    const head = `${capital(entry.meaning)} (exit status ${r.status})`;
    const stdout = text(r.stdout).replace(/\r/g, '').replace(/\n+$/, '');
    const stderr = text(r.stderr).trim();
    switch (entry.name) {
      case 'done':
      case 'lengths':
        return {cls: 'ok', head: head + '.'};
      case 'fatal':
      case 'fault': {
        const err = (stdout.match(/^\*ERR\*.*$/m) || [''])[0];
        return {cls: 'bad', head: `${head}: ${err || stderr.split('\n').pop() || 'no reason given'}.`};
      }
      case 'refused':
        return {cls: 'bad', head: `${head}: ${what === 'cut' ? stderr.split('\n').pop() : stdout.split('\n').pop()}`};
      // --cut gave lengths, with a reason line on standard error.
      case 'suspects':
      case 'unchecked':
        return {cls: 'warn', head: head + '.', more: 'The reasons are in the notes below.'};
      default:
        return {cls: 'bad', head: head + '.'};
    }
  }

  function fmt(x, d) { return typeof x === 'number' && Number.isFinite(x) ? x.toFixed(d) : 'n/a'; }

  // The verdict's lines for a fit's result r and its FIT.JSON (report, or
  // null): {cls, lines}.
  function verdict(r, report) {
    const w = statusWords(r, 'fit');
    let cls = w.cls;
    const lines = [w.head];
    if (w.more) lines.push(w.more);
    if (report) {
      if (report[jsonKey.converged] === false) {
        cls = 'bad';
        lines.push('Do not use PARNEW.DAT or the lengths from it: '
          + (report[jsonKey.verdict] || 'the fit did not reach the best p1') + '.');
      }
      const outliers = Array.isArray(report[jsonKey.outliers]) ? report[jsonKey.outliers] : [];
      const rows = Array.isArray(report[jsonKey.rows]) ? report[jsonKey.rows] : [];
      if (outliers.length) {
        if (cls === 'ok') cls = 'warn';
        const names = outliers.map((n) => {
          const row = rows.find((x) => x[rowKey.element] === n);
          return `element ${n}` + (row ? ` (measured ${fmt(row[rowKey.measured_mhz], 3)} MHz, the model gives `
            + `${fmt(row[rowKey.model_mhz], 3)} MHz)` : '');
        });
        lines.push(`Suspect${outliers.length > 1 ? 's' : ''}: ${names.join('; ')}. Check `
          + `${outliers.length > 1 ? 'these lines' : 'this line'} for a typo or measure again before you cut.`);
      }
      const test = report[jsonKey.outlier_test];
      if (typeof test === 'string' && test) lines.push(`Outlier test: ${test}.`);
      else if (!outliers.length && r.status === 0) lines.push('No element is flagged as an outlier.');
      const p1 = report[jsonKey.p1];
      if (typeof p1 === 'number') {
        const se = report[jsonKey.p1_standard_error];
        const n = report[jsonKey.elements];
        lines.push(`p1 = ${fmt(p1, 5)} m` + (typeof se === 'number' ? `, standard error ${fmt(se, 5)} m` : '')
          + `; RMS error ${fmt(report[jsonKey.rms_mhz], 4)} MHz over ${n}${n === 1 ? ' element.' : ' elements.'}`);
      }
    }
    return {cls, lines};
  }

  // The elements FIT.JSON flags, as notes for the form's rows that hold
  // them and have no note yet: {rowIndex: {suspect: true, text}}.
  function suspectNotes(rows, report, notes) {
    const out = {};
    const outliers = report && Array.isArray(report[jsonKey.outliers]) ? report[jsonKey.outliers] : [];
    for (const n of outliers) {
      rows.forEach((r, i) => {
        if (notes[i] || out[i] || Number(r.n) !== n || !elemfitTable.rowHasData(r)) return;
        out[i] = {suspect: true, text: `elemfit flags element ${n} as a suspect: check its values for a typo, or measure it again.`};
      });
    }
    return out;
  }

  function showVerdict(box, r, report) {
    const v = verdict(r, report);
    box.textContent = '';
    v.lines.forEach((line, i) => {
      const p = document.createElement('p');
      if (i === 0) p.className = 'head';
      p.textContent = line;
      box.appendChild(p);
    });
    box.className = 'verdict ' + v.cls;
  }

  // FIT.SVG's elements as the program writes them (report/svgchart.cc,
  // svgmarks.cc), each with the attributes it writes; the page keeps only
  // these, with values made of the characters of numbers, colours, paths
  // and font names (no url(), nothing to run), and transforms of numbers.
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const SVG_PAINT = ['class', 'fill', 'stroke', 'stroke-width', 'stroke-linejoin', 'stroke-dasharray', 'transform'];
  const SVG_KEPT = {
    svg: ['width', 'height', 'viewBox', 'font-family', 'font-size'],
    title: [],
    metadata: [],
    g: [...SVG_PAINT, 'data-element'],
    rect: [...SVG_PAINT, 'x', 'y', 'width', 'height'],
    line: [...SVG_PAINT, 'x1', 'y1', 'x2', 'y2'],
    path: [...SVG_PAINT, 'd'],
    circle: [...SVG_PAINT, 'cx', 'cy', 'r'],
    text: [...SVG_PAINT, 'x', 'y', 'font-family', 'font-size', 'font-weight', 'font-style', 'text-anchor',
           'data-elements'],
  };

  function svgKeeps(element, attribute, value) {
    const list = Object.hasOwn(SVG_KEPT, element) ? SVG_KEPT[element] : null;
    if (!list || !list.includes(attribute)) return false;
    if (attribute === 'transform') return /^(\s*(translate|rotate|scale)\([-\d.,\s]*\))+\s*$/.test(value);
    return /^[\w\s#.,%+-]*$/.test(value);
  }

  // A copy of an SVG element made in doc of only what svgKeeps allows,
  // with its text; null for an element FIT.SVG does not have.
  function cleanSvg(node, doc) {
    const name = node.localName;
    if (node.namespaceURI !== SVG_NS || !Object.hasOwn(SVG_KEPT, name)) return null;
    const out = doc.createElementNS(SVG_NS, name);
    for (const a of node.attributes) {
      if (!a.namespaceURI && svgKeeps(name, a.name, a.value)) out.setAttribute(a.name, a.value);
    }
    for (const c of node.childNodes) {
      if (c.nodeType === 3) {
        out.appendChild(doc.createTextNode(c.data));
      } else if (c.nodeType === 1) {
        const kept = cleanSvg(c, doc);
        if (kept) out.appendChild(kept);
      }
    }
    return out;
  }

  function showChart(box, svgBytes) {
    box.textContent = '';
    if (!svgBytes) return;
    try {
      const doc = new DOMParser().parseFromString(text(svgBytes), 'image/svg+xml');
      const svg = doc.documentElement;
      if (!svg || svg.localName !== 'svg' || doc.getElementsByTagName('parsererror').length) {
        throw new Error('not an SVG');
      }
      const clean = cleanSvg(svg, document);
      if (!clean) throw new Error('not an SVG');
      clean.setAttribute('role', 'img');
      clean.setAttribute('aria-label', 'FIT.SVG: the error of each element against its length; point at a marker for its details');
      box.appendChild(clean);
    } catch (e) {
      box.textContent = 'FIT.SVG could not be shown: ' + e.message;
    }
  }

  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    setTimeout(() => { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
  }

  // FIT.PNG from the run's picture (colour indices and palette), through a
  // canvas.
  function pngBlob(png) {
    return new Promise((resolve, reject) => {
      const canvas = document.createElement('canvas');
      canvas.width = png.width;
      canvas.height = png.height;
      const ctx = canvas.getContext('2d');
      const img = ctx.createImageData(png.width, png.height);
      const px = png.pixels;
      const pal = png.palette;
      const out = img.data;
      for (let i = 0, j = 0; i < px.length; i++, j += 4) {
        const c = px[i] * 3;
        out[j] = pal[c]; out[j + 1] = pal[c + 1]; out[j + 2] = pal[c + 2]; out[j + 3] = 255;
      }
      ctx.putImageData(img, 0, 0);
      canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('the canvas gave no PNG'))), 'image/png');
    });
  }

  function picture(r) { return r.picture && r.picture.name === 'FIT.PNG' ? r.picture : null; }

  function showDownloads(box, r, showMessage) {
    box.textContent = '';
    const png = picture(r);
    for (const name of RESULT_FILES) {
      if (name === 'FIT.PNG' ? !png : !(r.files && r.files[name])) continue;
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = 'Download ' + name;
      b.dataset.file = name;
      b.addEventListener('click', () => {
        if (name === 'FIT.PNG') {
          pngBlob(png).then((blob) => download(name, blob),
                            (e) => showMessage('FIT.PNG could not be made: ' + e.message));
        } else {
          const type = name === 'FIT.SVG' ? 'image/svg+xml' : name === 'FIT.JSON' ? 'application/json' : 'application/octet-stream';
          download(name, new Blob([r.files[name]], {type}));
        }
      });
      box.appendChild(b);
    }
    if (!box.firstChild) box.textContent = 'This run left no result file.';
  }

  return {text, parseJson, statusWords, verdict, suspectNotes, svgKeeps, cleanSvg, showVerdict, showChart, showDownloads};
})();
