// One browser tab on the start page of the Qorn archive, as a user sees it:
// the navigation forms on the left, the extension's answers in the frame
// "ergebnis". Reads what the frame shows (title, detail rows, result lists,
// links, form values) so a test can compare it with literals from the demo
// catalogue, and waits for each new document in the frame before reading.
import assert from 'node:assert/strict';

import { STEP_TIMEOUT_MS, logIn, makeDemoCatalogue, newTab, requireParts, startSite,
  stopSite } from './harness.mjs';

// The link target of a record link, as the extension writes it into HREF.
export const linkTo = (command, number) => `qornisapi.dll?Kommando=${command}&Nummer=${number}`;

export class SiteTab {
  constructor(page, base) {
    this.page = page;
    this.base = base;
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
  }

  get frame() {
    const frame = this.page.frame({ name: 'ergebnis' });
    assert.ok(frame, 'the start page has the frame "ergebnis"');
    return frame;
  }

  async logIn(account, password) {
    return logIn(this.page, this.base, account, password);
  }

  async openStartPage() {
    await this.page.goto(`${this.base}/qorn.html`);
  }

  // Clicks "Abmelden"; the answer sends the whole window to the login page.
  async logOut() {
    await Promise.all([this.page.waitForURL(`${this.base}/login.html`),
      this.page.click('a.abmelden')]);
  }

  // Runs an action that loads a new document into the frame and waits until
  // that document has loaded, so nothing of the previous answer is read.
  async inFrame(action) {
    const frame = this.frame;
    const navigated = this.page.waitForEvent('framenavigated', { predicate: (f) => f === frame });
    await action(frame);
    await navigated;
    await frame.waitForLoadState('load');
  }

  // Types the search text into a navigation form and sends it.
  async search(formId, text) {
    await this.page.fill(`#${formId} input[name=Suchparameter]`, text);
    await this.inFrame(() => this.page.click(`#${formId} button`));
  }

  // Presses the button of a navigation form without a search field.
  async press(formId) {
    await this.inFrame(() => this.page.click(`#${formId} button`));
  }

  // Opens a record link's target in the frame, as a link with that HREF would.
  async openLink(href) {
    await this.frame.goto(new URL(href, `${this.base}/`).href);
  }

  async clickLink(href) {
    await this.inFrame((frame) => frame.click(`a[href="${href}"]`));
  }

  // Clicks the save image under an edit or add form.
  async clickSave(script) {
    await this.inFrame((frame) => frame.click(`a[href="javascript:${script}()"] img`));
  }

  // The frame's document: title, whether it is head and foot alone, its
  // text, the cells of every table row, and every link with its HREF.
  async shown() {
    return this.frame.evaluate(() => ({
      title: document.querySelector('h1')?.innerText ?? '',
      headAndFootOnly: document.body.children.length === 1 &&
        document.body.firstElementChild.tagName === 'H1',
      text: document.body.innerText.trim(),
      rows: [...document.querySelectorAll('tr')].map((tr) =>
        [...tr.children].map((td) => td.innerText.trim())),
      links: [...document.querySelectorAll('a')].map((a) =>
        ({ text: a.innerText.trim(), href: a.getAttribute('href') })),
      url: location.href,
    }));
  }

  // A detail table as label -> shown value.
  async detail(title) {
    const seen = await this.shown();
    assert.equal(seen.title, title, `the frame shows "${title}":\n${seen.text}`);
    return Object.fromEntries(seen.rows.map(([label, value]) => [label, value]));
  }

  // A result list as [link text, HREF, second column] per row.
  async resultList(title) {
    const seen = await this.shown();
    assert.equal(seen.title, title, `the frame shows "${title}":\n${seen.text}`);
    assert.equal(seen.links.length, seen.rows.length, 'one link per result row');
    return seen.rows.map(([text, second], i) => {
      assert.equal(seen.links[i].text, text, 'the link is the first column');
      return [text, seen.links[i].href, second];
    });
  }

  // The fields of the form "AktionsFormular": id -> value; a multiple
  // selection gives its chosen values; `preselected` lists the options the
  // page marks SELECTED, per selection.
  async formValues() {
    return this.frame.evaluate(() => {
      const form = document.querySelector('#AktionsFormular');
      const values = {};
      const preselected = {};
      for (const field of form.querySelectorAll('input, select')) {
        values[field.id] = field.multiple
          ? [...field.selectedOptions].map((o) => o.value) : field.value;
        if (field.tagName === 'SELECT') {
          preselected[field.id] = [...field.options].filter((o) => o.hasAttribute('selected'))
            .map((o) => o.value);
        }
      }
      return { title: document.querySelector('h1')?.innerText ?? '', values, preselected,
        target: form.getAttribute('target') };
    });
  }
}

// Runs the steps of a browser test against the site over a fresh demo
// catalogue, with the arguments every test takes (ISAPIHOST QORNISAPI_SO
// QORNADMIN SITE_DIR ARTEFACT_DIR); `steps` gets a tab on the site, the
// catalogue and the artefact folder. Exits 0 when every step passed, 1 when
// one failed or the host did not stop cleanly, 77 when a part is missing.
export async function runOnDemoSite(steps) {
  const [isapihost, extension, qornadmin, siteDir, artefactDir] = process.argv.slice(2);
  const { chromium, chromiumPath } = await requireParts(
    [['isapihost', isapihost], ['the extension', extension], ['qornadmin', qornadmin]]);
  const demo = makeDemoCatalogue(qornadmin);
  const { host, browser, base } = await startSite(
    { isapihost, extension, siteDir, chromium, chromiumPath }, demo);
  let failed = false;
  try {
    await steps({ tab: new SiteTab(await newTab(browser), base), demo, artefactDir });
  } catch (error) {
    failed = true;
    console.error(`not ok - ${error.message}`);
  } finally {
    if (!await stopSite({ host, browser })) failed = true;
    demo.remove();
  }
  process.exit(failed ? 1 : 0);
}
