// What the forms say and do where the estate leaves one choice, and where
// the tree changed since the page read it.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Server, launchBrowser, watchedPage, scenarioPath, catalogue } from './harness.mjs';
import { User } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

// The catalogue's text of a key in a language, its placeholders filled.
function text(language, key, english, ...args) {
  const row = language === 'en' ? english : catalogue(language).get(key);
  assert.ok(row, `${language} ${key}`);
  return row.replace(/<(\d)[^<>]*>/g, (whole, digit) => String(args[digit]));
}

describe('the default estate, whose controller has one unassigned drive', () => {
  let server;
  before(async () => {
    server = await new Server(scenarioPath('default')).start();
  });
  after(async () => {
    await server.stop();
  });

  test('Create Array asks for the one drive there is as one number, in every language', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    const user = new User(page);
    for (const language of ['en', 'de', 'es', 'fr', 'it', 'ja', 'zh']) {
      await user.open(server, language);
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_CREATE_ARRAY');
      const drives = user.field('ATTR_NAME_UNIQUE_ID');
      assert.equal(await page.locator(`${drives} label.form-choice`).count(), 1, language);
      assert.equal((await page.textContent(`${drives} .form-range`)).trim(), '(1)', language);
      // OK with the drive left out: the form says what to choose.
      await page.click('#details form.operation-form button[type=submit]');
      const refusal = await page.waitForSelector('#details form.operation-form .form-error:not(:empty)');
      const said = await refusal.textContent();
      assert.ok(said.endsWith(text(language, 'STR_FORM_CHOOSE_EXACTLY', 'Choose <0num>.', 1)), `${language}: ${said}`);
      assert.ok(!said.includes(text(language, 'STR_FORM_CHOOSE_COUNT', 'Choose <0min> to <1max>.', 1, 1)), said);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
