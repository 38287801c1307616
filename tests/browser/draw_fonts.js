// Draws a line of text with fontsheet's bitmap-font exports in web game
// engines, in the system's Chromium headless, and checks every pixel against
// a reference drawn from the font's own rectangles. Usage:
//   node draw_fonts.js JOBS.json
// JOBS.json lists the jobs, each with
//   engine      "phaser" (Phaser 3, its canvas renderer, the XML form) or
//               "pixi" (PixiJS 7, WebGL, the text form),
//   descriptor  the descriptor's name, it and its pages beside JOBS.json,
//   page        the name of its one page,
//   text        the line,
//   rectangles  for each character of the line, where its glyph lies on the
//               descriptor's one page: {x, y, width, height},
//   whiteInk    whether the pages are alpha ink: every drawn pixel must be
//               white (or fully transparent).
// The reference copies each rectangle from the page side by side from the
// left (leaving out the glyph of a space for Phaser, which only advances
// over it), on a transparent canvas as wide as the rectangles and as tall as the
// first; the engine draws the line from the pen at (0, 0) with nearest
// filtering onto a canvas of the same size. Both are read back through the
// same canvas pipeline, so equality is exact. Prints one line per failure
// and exits 1 if there was any.
"use strict";
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

const jobs = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
// The site's files: the descriptors and pages, beside JOBS.json.
const folder = path.dirname(path.resolve(process.argv[2]));
const browserPath = process.env.FONTSHEET_CHROMIUM || "/usr/bin/chromium";
const origin = "http://fonts.test/";
const modules = path.join(__dirname, "node_modules");
const engines = {
  phaser: path.join(modules, "phaser", "dist", "phaser.min.js"),
  pixi: path.join(modules, "pixi.js", "dist", "pixi.min.js"),
};
const failures = [];
// A job that draws nothing in this time fails rather than holding the run.
const jobSeconds = 20;

const contentType = file =>
  ({ ".png": "image/png", ".xml": "application/xml", ".html": "text/html" })[path.extname(file)] ||
  "application/octet-stream";

// Runs in the page: the reference line and the engine's line, as RGBA.
async function drawInPage(job) {
  const width = job.rectangles.reduce((sum, r) => sum + r.width, 0);
  const height = job.rectangles[0].height;
  const page = new Image();
  page.src = job.pageUrl;
  await page.decode();
  const reference = document.createElement("canvas");
  reference.width = width;
  reference.height = height;
  const context = reference.getContext("2d");
  context.imageSmoothingEnabled = false;
  // Phaser draws no glyph for a space, it only advances.
  const skipped = job.engine === "phaser" ? " " : "";
  let pen = 0;
  [...job.text].forEach((letter, i) => {
    const r = job.rectangles[i];
    if (r.width > 0 && r.height > 0 && !skipped.includes(letter))
      context.drawImage(page, r.x, r.y, r.width, r.height, pen, 0, r.width, r.height);
    pen += r.width;
  });
  const expected = Array.from(context.getImageData(0, 0, width, height).data);

  let drawn;
  if (job.engine === "phaser") {
    drawn = await new Promise((resolve, reject) => {
      // Phaser's camera shifts a game of odd size by a pixel; the line is
      // read from the top left of one of even size.
      const even = size => size + (size % 2);
      const game = new Phaser.Game({
        type: Phaser.CANVAS, width: even(width), height: even(height), transparent: true, pixelArt: true, banner: false,
        audio: { noAudio: true }, parent: document.body,
        scene: {
          preload() {
            this.load.on("loaderror", file => reject(new Error("Phaser could not load " + file.src)));
            this.load.bitmapFont("font", job.pageUrl, job.descriptorUrl);
          },
          create() {
            this.add.bitmapText(0, 0, "font", job.text);
            this.game.events.once("postrender", () => {
              const pixels = game.canvas.getContext("2d").getImageData(0, 0, width, height).data;
              resolve(Array.from(pixels));
              game.destroy(true);
            });
          },
        },
      });
    });
  } else {
    PIXI.BaseTexture.defaultOptions.scaleMode = PIXI.SCALE_MODES.NEAREST;
    // Pages decoded on the page itself: loading them in a worker now and
    // then never finishes in headless Chromium.
    PIXI.Assets.setPreferences({ preferWorkers: false });
    const renderer = new PIXI.Renderer({ width, height, backgroundAlpha: 0, antialias: false });
    const font = await PIXI.Assets.load(job.descriptorUrl);
    const line = new PIXI.BitmapText(job.text, { fontName: font.font });
    renderer.render(line);
    // Read the way the reference is: through a 2D canvas.
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const copy = canvas.getContext("2d");
    copy.drawImage(renderer.view, 0, 0);
    drawn = Array.from(copy.getImageData(0, 0, width, height).data);
    renderer.destroy();
  }
  return { width, expected, drawn };
}

// One browser page an engine, which loads it once and draws all its jobs;
// the folder's files are served as one site.
async function runEngine(browser, engine, engineJobs) {
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", error => problems.push("script error: " + error.message));
  await page.setRequestInterception(true);
  page.on("request", request => {
    const url = request.url();
    if (url === origin) return request.respond({ status: 200, contentType: "text/html", body: "<!DOCTYPE html><body></body>" });
    if (url.startsWith("data:")) return request.continue();  // the engines' own images
    if (url === origin + "favicon.ico") return request.respond({ status: 404, body: "" });
    const name = url.startsWith(origin) ? decodeURIComponent(url.slice(origin.length)) : "";
    const file = name && !name.includes("/") && !name.includes("\\") ? path.join(folder, name) : null;
    if (!file || !fs.existsSync(file)) {
      problems.push("request for " + url);
      return request.abort();
    }
    request.respond({ status: 200, contentType: contentType(file), body: fs.readFileSync(file) });
  });
  await page.goto(origin, { waitUntil: "load" });
  await page.addScriptTag({ path: engines[engine] });
  for (const job of engineJobs) {
    const name = engine + " " + job.descriptor;
    const descriptorUrl = origin + encodeURIComponent(job.descriptor);
    const pageUrl = origin + encodeURIComponent(job.page);
    try {
      let timer;
      const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error("no line drawn within " + jobSeconds + " s")), jobSeconds * 1000);
      });
      const drawing = page.evaluate(drawInPage, { ...job, descriptorUrl, pageUrl });
      const { width, expected, drawn } = await Promise.race([drawing, late]).finally(() => clearTimeout(timer));
      if (drawn.length !== expected.length) {
        failures.push(name + ": drew " + drawn.length / 4 + " pixels, expected " + expected.length / 4);
        continue;
      }
      for (let i = 0; i < expected.length; i += 4) {
        const at = "(" + ((i / 4) % width) + ", " + Math.floor(i / 4 / width) + ")";
        const got = drawn.slice(i, i + 4), want = expected.slice(i, i + 4);
        if (got.join() !== want.join()) {
          failures.push(name + ": pixel " + at + " is " + got.join() + ", expected " + want.join());
          break;
        }
        if (job.whiteInk && got[3] !== 0 && (got[0] !== 255 || got[1] !== 255 || got[2] !== 255)) {
          failures.push(name + ": pixel " + at + " is " + got.join() + ", not white ink");
          break;
        }
      }
    } catch (error) {
      failures.push(name + ": " + error.message);
    }
  }
  for (const problem of problems) failures.push(engine + ": " + problem);
  await page.close();
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    // Chromium's sandbox cannot start as root (CI's containers); WebGL on the CPU.
    args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []), "--enable-unsafe-swiftshader"],
  });
  try {
    for (const engine of Object.keys(engines))
      await runEngine(browser, engine, jobs.filter(job => job.engine === engine));
  } finally {
    await browser.close();
  }
  for (const failure of failures) console.log(failure);
  process.exit(failures.length ? 1 : 0);
})().catch(error => { console.log("engine test failed: " + error.stack); process.exit(1); });
