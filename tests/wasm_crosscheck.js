// The node side of tests/wasm_crosscheck.py: runs elemfit.js on the jobs
// that the script lays out, compiling the module once and starting a fresh
// instance for every run, and compares the picture each fit hands out with
// the native build's FIT.PNG, pixel for pixel.
//
// Usage: node wasm_crosscheck.js ELEMFIT_JS ELEMFIT_RUN_JS JOBS.json
// Each job: {element, args, png, cuts, out}. Writes into out: status, stdout,
// stderr, picture (a verdict: "same" or what differs), files/NAME, and for
// the k-th cut cutK.status, cutK.stdout, cutK.stderr, cutK.files/NAME.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [factoryPath, runPath, jobsPath] = process.argv.slice(2);
const factory = require(path.resolve(factoryPath));
const elemfitRunModule = require(path.resolve(runPath));

// The colour of every pixel of an indexed, non-interlaced PNG (what the
// native build writes), as 0xRRGGBB numbers.
function pngColours(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('no PNG');
  let at = 8;
  let width = 0, height = 0, depth = 0, type = 0, interlace = 0;
  let palette = null;
  const idat = [];
  while (at < bytes.length) {
    const len = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      type = data[9];
      interlace = data[12];
    } else if (kind === 'PLTE') {
      palette = data;
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    at += 12 + len;
  }
  if (type !== 3 || interlace !== 0 || !palette) {
    throw new Error(`FIT.PNG is not an indexed, non-interlaced PNG (type ${type})`);
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = Math.ceil(width * depth / 8);
  const out = new Uint32Array(width * height);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i > 0 ? line[i - 1] : 0, b = prev[i], c = i > 0 ? prev[i - 1] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: {
          const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error('bad PNG filter ' + filter);
      }
      line[i] = (line[i] + p) & 255;
    }
    const perByte = 8 / depth, mask = (1 << depth) - 1;
    for (let x = 0; x < width; ++x) {
      const byte = line[Math.floor(x / perByte)];
      const index = (byte >> ((perByte - 1 - (x % perByte)) * depth)) & mask;
      out[y * width + x] = palette[3 * index] << 16 | palette[3 * index + 1] << 8 | palette[3 * index + 2];
    }
    prev = line;
  }
  return {width, height, depth, colours: out};
}

function pictureVerdict(picture, pngPath) {
  const have = pngPath && fs.existsSync(pngPath);
  if (!picture) return have ? 'no picture handed out, native wrote FIT.PNG' : 'same';
  if (!have) return 'a picture handed out, native wrote no FIT.PNG';
  if (picture.name !== 'FIT.PNG') return 'picture named ' + picture.name;
  const png = pngColours(fs.readFileSync(pngPath));
  if (png.width !== picture.width || png.height !== picture.height || png.depth !== picture.depth) {
    return `size or depth ${picture.width}x${picture.height}/${picture.depth} ` +
           `against ${png.width}x${png.height}/${png.depth}`;
  }
  const pal = picture.palette;
  for (let i = 0; i < png.colours.length; ++i) {
    const k = picture.pixels[i];
    const c = pal[3 * k] << 16 | pal[3 * k + 1] << 8 | pal[3 * k + 2];
    if (c !== png.colours[i]) {
      return `pixel (${i % png.width}, ${Math.floor(i / png.width)}) differs`;
    }
  }
  return 'same';
}

function save(dir, prefix, r) {
  fs.writeFileSync(path.join(dir, prefix + 'status'), String(r.status) + (r.error ? '\n' + r.error : ''));
  fs.writeFileSync(path.join(dir, prefix + 'stdout'), r.stdout);
  fs.writeFileSync(path.join(dir, prefix + 'stderr'), r.stderr);
  const files = path.join(dir, prefix + 'files');
  fs.mkdirSync(files);
  for (const [name, data] of Object.entries(r.files)) fs.writeFileSync(path.join(files, name), data);
}

(async () => {
  const jobs = JSON.parse(fs.readFileSync(jobsPath, 'utf8'));
  const wasmModule = await elemfitRunModule.compile(factory);
  for (const job of jobs) {
    fs.mkdirSync(job.out, {recursive: true});
    const fit = await elemfitRunModule(factory, {
      wasmModule, args: job.args || [],
      files: {'ELEMENT.DAT': fs.readFileSync(job.element)}});
    save(job.out, '', fit);
    fs.writeFileSync(path.join(job.out, 'picture'), pictureVerdict(fit.picture, job.png));
    // A cut gets the fit's parameter file and FIT.JSON, as the page gives
    // them.
    const given = {};
    for (const name of ['PARNEW.DAT', 'PARROD.DAT', 'FIT.JSON']) {
      if (fit.files[name]) given[name] = fit.files[name];
    }
    for (let k = 0; k < job.cuts.length; ++k) {
      const cut = await elemfitRunModule(factory, {
        wasmModule, args: ['--cut', ...job.cuts[k]], files: given});
      save(job.out, `cut${k}.`, cut);
    }
  }
})().catch((e) => { console.error(e); process.exit(1); });
