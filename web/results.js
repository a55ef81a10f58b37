// The results: a run's exit status in words (from the contract's tables of
// statuses), the verdict drawn from FIT.JSON (named through the contract's
// keys), the chart, and the result files to download.
const elemfitResults = (() => {
  'use strict';

  const contract = ELEMFIT_CONTRACT;
  const jsonKey = contract.fitJson;
  const rowKey = contract.fitJsonRow;
  const checkKey = contract.fitJsonModelCheck;
  const testKey = contract.fitJsonCheckTest;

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

  // Each model in words, in the contract's order of models.
  const MODEL_WORDS = ['the empirical model of your own setup', 'the rod law for bare rods in free space'];

  // Which model a fit's FIT.JSON names, in words, with its parameter file;
  // '' without one.
  function modelLine(report) {
    const name = report ? report[jsonKey.model] : undefined;
    const i = contract.models.indexOf(name);
    if (i < 0) return '';
    const file = report[jsonKey.parameter_file];
    return `Fitted with ${MODEL_WORDS[i] || name}` + (i ? ` (elemfit --model ${name})` : '')
      + (typeof file === 'string' && file ? `; its parameters are in ${file}.` : '.');
  }

  function fmt(x, d) { return typeof x === 'number' && Number.isFinite(x) ? x.toFixed(d) : 'n/a'; }

  function rodsText(n) { return n === 1 ? '1 rod fitted' : `${n} rods fitted`; }

  function elementList(list) {
    if (list.length === 1) return `element ${list[0]}`;
    return `elements ${list.slice(0, -1).join(', ')} and ${list[list.length - 1]}`;
  }

  // When FIT.JSON's model check fired: the misfit in words, with the
  // program's own line from standard error where it gave one; else ''.
  function modelMisfit(report, r) {
    const check = report[jsonKey.model_check];
    const tests = check && Array.isArray(check[checkKey.tests]) ? check[checkKey.tests] : [];
    const fired = tests.filter((t) => t && t[testKey.fires] === true);
    if (!fired.length) return '';
    const said = text(r.stderr).split('\n').map((l) => l.replace(/^elemfit: /, ''))
      .filter((l) => / does not fit these rods /.test(l));
    const outcome = typeof check[checkKey.outcome] === 'string' ? check[checkKey.outcome] : 'the model does not fit';
    const words = said.length ? said.join('; ') : outcome;
    return `Model check: ${words.charAt(0).toUpperCase()}${words.slice(1)}.`;
  }

  // The verdict for a fit's result r and its FIT.JSON (report, or null):
  // {cls, head, lines, details}. head says what to do, in plain words;
  // lines what it rests on; details the program's own words (the exit
  // status, the statistics, the outlier test) for the Details section.
  function verdict(r, report) {
    const w = statusWords(r, 'fit');
    let cls = w.cls;
    const details = [w.head];
    if (w.more) details.push(w.more);
    const lines = [];
    let head = '';
    if (r.error !== null && r.error !== undefined) head = w.head;
    const outliers = report && Array.isArray(report[jsonKey.outliers]) ? report[jsonKey.outliers] : [];
    const rows = report && Array.isArray(report[jsonKey.rows]) ? report[jsonKey.rows] : [];
    const n = report ? report[jsonKey.elements] : null;
    if (report) {
      if (report[jsonKey.converged] === false) {
        cls = 'bad';
        head = head || 'The fit did not converge: do not cut from it.';
        lines.push(`Do not use ${report[jsonKey.parameter_file] || contract.modelFiles[0]} or the lengths from it: `
          + (report[jsonKey.verdict] || 'the fit did not reach the best p1') + '.');
      }
      if (outliers.length) {
        if (cls === 'ok') cls = 'warn';
        const names = outliers.map((k) => {
          const row = rows.find((x) => x[rowKey.element] === k);
          return `element ${k}` + (row ? ` (measured ${fmt(row[rowKey.measured_mhz], 3)} MHz, the model gives `
            + `${fmt(row[rowKey.model_mhz], 3)} MHz)` : '');
        });
        head = head || `${rodsText(n)}; ${elementList(outliers)} ${outliers.length > 1 ? 'look' : 'looks'} wrong: `
          + 'check before you cut.';
        lines.push(`Suspect${outliers.length > 1 ? 's' : ''}: ${names.join('; ')}. Check `
          + `${outliers.length > 1 ? 'these lines' : 'this line'} for a typo or measure again before you cut.`);
      }
      const misfit = modelMisfit(report, r);
      if (misfit) {
        if (cls === 'ok') cls = 'warn';
        head = head || `${rodsText(n)}, but the model does not fit them well: cut only inside your table's `
          + 'diameters and frequencies, or measure a rod near the target.';
        lines.push(misfit);
      }
      const test = report[jsonKey.outlier_test];
      if (typeof test === 'string' && test) details.push(`Outlier test: ${test}.`);
      if (!outliers.length && r.status === 0 && report[jsonKey.converged] !== false) {
        lines.push('No element is flagged as an outlier.');
      }
      const p1 = report[jsonKey.p1];
      if (typeof p1 === 'number') {
        const se = report[jsonKey.p1_standard_error];
        details.push(`p1 = ${fmt(p1, 5)} m` + (typeof se === 'number' ? `, standard error ${fmt(se, 5)} m` : '')
          + `; RMS error ${fmt(report[jsonKey.rms_mhz], 4)} MHz over ${n}${n === 1 ? ' element.' : ' elements.'}`);
      }
      if (!head && cls === 'ok') head = `${rodsText(n)}; RMS error ${fmt(report[jsonKey.rms_mhz], 3)} MHz.`;
      const model = modelLine(report);
      if (model) lines.push(model);
    }
    if (!head) head = plainFailure(r, w);
    return {cls, head, lines, details};
  }

  // A run that gave no usable fit, in plain words; the program's own
  // words follow in the Details.
  function plainFailure(r, w) {
    const table = contract.runStatuses.find((s) => s.status === r.status);
    const name = table ? table.name : '';
    const stdout = text(r.stdout).replace(/\r/g, '').replace(/\n+$/, '');
    if (name === 'refused') return `The table was not fitted: ${stdout.split('\n').pop()} Correct it and press Fit again.`;
    if (name === 'fatal' || name === 'fault') {
      return 'The fit failed on this table: check that each row holds a rod\'s diameter, length and frequency '
        + '(the program\'s words are in the Details below).';
    }
    return w.head;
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

  // The verdict in box; the program's own words in detailsBox, when given.
  function showVerdict(box, r, report, detailsBox) {
    const v = verdict(r, report);
    box.textContent = '';
    [v.head, ...v.lines].forEach((line, i) => {
      const p = document.createElement('p');
      if (i === 0) p.className = 'head';
      p.textContent = line;
      box.appendChild(p);
    });
    box.className = 'verdict ' + v.cls;
    if (detailsBox) detailsBox.textContent = v.details.join('\n');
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
      clean.setAttribute('aria-label', 'FIT.SVG: the error of each element against its length; tap or point at a marker for its details, tap the chart to open it full size');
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

  // What each result file is, in words, for its button.
  const FILE_WORDS = {
    'FIT.SVG': 'the chart: every element on its own scale',
    'FIT.PNG': 'the classic 1024 × 768 screen on a fixed ±0.38 MHz scale',
    'FIT.JSON': 'the fit\'s numbers for other programs',
    'FIT.DAT': 'each element\'s error, as text',
    'ELEMENT.DAT': 'the table as fitted',
  };
  // Each model's parameter file, as the contract names them.
  contract.modelFiles.forEach((f, i) => {
    FILE_WORDS[f] = `the fitted parameters${i ? ' of ' + (MODEL_WORDS[i] || contract.models[i]) : ''}, for elemfit --cut`;
  });
  const FILE_ORDER = ['FIT.SVG', 'FIT.PNG', 'FIT.DAT', 'FIT.JSON', ...contract.modelFiles, 'ELEMENT.DAT'];

  // How many elements FIT.PNG shows when not all, from the run's note.
  function pngShows(stderr) {
    const m = /FIT\.PNG shows (\d+) of (\d+) elements/.exec(stderr);
    return m ? ` (it shows ${m[1]} of the ${m[2]} elements)` : '';
  }

  // The fit's rows (FIT.JSON's) as CSV, with its members' names as the head.
  function rowsCsv(report) {
    const rows = report && Array.isArray(report[jsonKey.rows]) ? report[jsonKey.rows] : [];
    const names = Object.keys(rowKey);
    const cell = (v) => (typeof v === 'number' ? String(v) : typeof v === 'boolean' ? String(v)
      : v === null || v === undefined ? '' : String(v));
    return elemfitCut.csv([names, ...rows.map((r) => names.map((k) => cell(r[k])))]);
  }

  function showDownloads(box, r, showMessage, report) {
    box.textContent = '';
    const png = picture(r);
    const stderr = text(r.stderr);
    const add = (name, words, act) => {
      const p = document.createElement('p');
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = 'Download ' + name;
      b.dataset.file = name;
      b.addEventListener('click', act);
      p.append(b, ' ' + words);
      box.appendChild(p);
    };
    for (const name of FILE_ORDER) {
      if (name === 'FIT.PNG' ? !png : !(r.files && r.files[name])) continue;
      const words = FILE_WORDS[name] + (name === 'FIT.PNG' ? pngShows(stderr) : '');
      add(name, words, () => {
        if (name === 'FIT.PNG') {
          (png.pixels ? Promise.resolve(png) : png.load()).then(pngBlob).then((blob) => download(name, blob),
                            (e) => showMessage('FIT.PNG could not be made: ' + e.message));
        } else {
          const type = name === 'FIT.SVG' ? 'image/svg+xml' : name === 'FIT.JSON' ? 'application/json' : 'application/octet-stream';
          download(name, new Blob([r.files[name]], {type}));
        }
      });
    }
    if (report && Array.isArray(report[jsonKey.rows]) && report[jsonKey.rows].length) {
      add('fit-rows.csv', 'the fit\'s rows, for a spreadsheet',
          () => download('fit-rows.csv', new Blob([rowsCsv(report)], {type: 'text/csv'})));
    }
    if (!box.firstChild) box.textContent = 'This run left no result file.';
  }

  return {text, parseJson, statusWords, verdict, suspectNotes, svgKeeps, cleanSvg, showVerdict, showChart, showDownloads,
          download, rowsCsv, pngShows};
})();
