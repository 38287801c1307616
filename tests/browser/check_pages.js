// Drives the system's Chromium headless over fontsheet's layout pages and
// checks what a person would do with them. Usage:
//   node check_pages.js EXPECTATIONS.json
// EXPECTATIONS.json lists the pages, each with the glyph, sheet, cell and
// rectangle the report gives for the letter A (or null when A has no cell),
// and the findings the page must list; "screenshot" names a PNG to take of
// the first page. Prints one line per failure and exits 1 if there was any.
"use strict";
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

const expectations = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const browserPath = process.env.FONTSHEET_CHROMIUM || "/usr/bin/chromium";
const failures = [];
const fail = (page, what) => failures.push(path.basename(page) + ": " + what);

async function cellCentre(page, sheet, column, row) {
  return page.evaluate((sheet, column, row) => {
    const box = document.querySelector('.sheet[data-sheet="' + sheet + '"]');
    box.scrollIntoView({ block: "center", inline: "center" });
    const bounds = box.getBoundingClientRect();
    const zoom = bounds.width / data.layout.sheetWidth;
    return { x: bounds.left + (column + 0.5) * data.layout.cellWidth * zoom,
             y: bounds.top + (row + 0.5) * data.layout.cellHeight * zoom };
  }, sheet, column, row);
}

const text = (page, selector) => page.$eval(selector, e => e.textContent).catch(() => null);
const marked = page => page.$$eval(".mark", marks => marks.map(m => Number(m.dataset.glyph)));

async function search(page, query) {
  await page.click("#search", { clickCount: 3 });
  await page.keyboard.press("Backspace");
  await page.type("#search", query);
  await page.keyboard.press("Enter");
  return { result: await text(page, "#search-result"), marks: await marked(page) };
}

async function checkPage(browser, expected) {
  const file = expected.page;
  const page = await browser.newPage();
  const problems = [];
  page.on("console", message => { if (message.type() === "error") problems.push("console error: " + message.text()); });
  page.on("pageerror", error => problems.push("script error: " + error.message));
  const pageUrl = "file://" + path.resolve(file);
  await page.setRequestInterception(true);
  page.on("request", request => {
    const url = request.url();
    if (url === pageUrl || url.startsWith("data:")) request.continue();
    else { problems.push("request for " + url); request.abort(); }
  });
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(pageUrl, { waitUntil: "load" });
  await page.waitForFunction(() => document.querySelectorAll(".sheet img").length > 0 &&
    [...document.querySelectorAll(".sheet img")].every(img => img.complete && img.naturalWidth > 0));

  const a = expected.a;
  if (a) {
    const centre = await cellCentre(page, a.sheet, a.column, a.row);
    await page.mouse.move(centre.x, centre.y);
    const glyph = await text(page, "#cell-glyph"), rectangle = await text(page, "#cell-rectangle");
    if (glyph !== String(a.glyph)) fail(file, "hovering the cell of A shows glyph " + glyph + ", the report " + a.glyph);
    if (rectangle !== a.rectangle) fail(file, "hovering the cell of A shows rectangle " + rectangle + ", the report " + a.rectangle);
    const codes = await text(page, "#cell-codes");
    if (!codes || !codes.includes("code 0x41 (65) \u201cA\u201d*")) fail(file, "the cell of A lists codes " + codes);
    for (const query of ["A", "65", "0x41", "U+0041"]) {
      const found = await search(page, query);
      if (found.marks.length !== 1 || found.marks[0] !== a.glyph) fail(file, "searching " + query + " marks " + JSON.stringify(found.marks));
      if (!found.result || !found.result.includes(a.rectangle)) fail(file, "searching " + query + " says " + found.result);
    }
    // The keyboard: arrows from the found cell, Escape clears, / finds.
    await page.focus("#sheets");
    await page.keyboard.press("ArrowRight");
    const next = await text(page, "#cell-glyph");
    if (next !== String(a.glyph + 1) && a.glyph + 1 <= a.lastListed) fail(file, "ArrowRight after A shows glyph " + next);
    await page.keyboard.press("Escape");
    if ((await marked(page)).length !== 0) fail(file, "Escape leaves cells marked");
    await page.keyboard.press("/");
    if (await page.evaluate(() => document.activeElement.id) !== "search") fail(file, "/ does not focus the search field");
  }
  const unmapped = await search(page, "0xfffe");
  if (!unmapped.result || !unmapped.result.includes("code 0xfffe (65534)") || unmapped.marks.length !== 0)
    fail(file, "searching an unmapped code says " + unmapped.result);

  const findings = await page.$$eval("#findings button", buttons => buttons.map(b => b.textContent));
  if (JSON.stringify(findings) !== JSON.stringify(expected.findings))
    fail(file, "lists findings " + JSON.stringify(findings) + ", expected " + JSON.stringify(expected.findings));
  for (const [position, glyphs] of Object.entries(expected.findingGlyphs || {})) {
    await page.click("#findings li:nth-child(" + (Number(position) + 1) + ") button");
    const marks = (await marked(page)).sort((x, y) => x - y);
    if (JSON.stringify(marks) !== JSON.stringify(glyphs))
      fail(file, "finding " + position + " marks " + JSON.stringify(marks) + ", expected " + JSON.stringify(glyphs));
  }

  if (expected.screenshot) {
    if (a) {
      await search(page, "A");
      const centre = await cellCentre(page, a.sheet, a.column, a.row);
      await page.mouse.move(centre.x, centre.y);
    }
    await page.screenshot({ path: expected.screenshot });
  }

  // A phone-sized window: nothing wider than the window but the sheets'
  // own scrolling box, and the panel below the sheets.
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
  const phone = await page.evaluate(() => ({
    overflow: document.documentElement.scrollWidth - window.innerWidth,
    panelBelow: document.querySelector("aside").getBoundingClientRect().top >=
                document.querySelector("#sheets").getBoundingClientRect().bottom - 1,
  }));
  if (phone.overflow > 0) fail(file, "a phone-sized window scrolls sideways by " + phone.overflow + " pixels");
  if (!phone.panelBelow) fail(file, "on a phone-sized window the panel is not below the sheets");
  if (a) {
    const centre = await cellCentre(page, a.sheet, a.column, a.row);
    await page.touchscreen.tap(centre.x, centre.y);
    if (await text(page, "#cell-glyph") !== String(a.glyph)) fail(file, "tapping the cell of A shows glyph " + await text(page, "#cell-glyph"));
  }
  for (const problem of problems) fail(file, problem);
  await page.close();
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    // Chromium's sandbox cannot start as root (CI's containers).
    args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
  });
  try {
    for (const expected of expectations) await checkPage(browser, expected);
  } finally {
    await browser.close();
  }
  for (const failure of failures) console.log(failure);
  process.exit(failures.length ? 1 : 0);
})().catch(error => { console.log("browser test failed: " + error.stack); process.exit(1); });
