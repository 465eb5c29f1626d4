// What an administrator does on the page, through its visible controls, and
// what the page shows afterwards.

import assert from 'node:assert/strict';
import { setTimeout } from 'node:timers/promises';
import { treeShown, shows, appears, sight, newPage, ENGINE_MS, AT_ONCE_MS } from './harness.mjs';

// How often untilLetGo asks the engine again while another session holds
// the device.
const LOOK_POLL_MS = 200;

// A user of a browser context of their own (made with `options.context`)
// who opens the server's page, in `options.language` when given:
// { context, page, user }. Closing the context ends the user.
export async function newUser(browser, server, options = {}) {
  const { context, page } = await newPage(browser, options.context);
  const user = new User(page);
  await user.open(server, options.language || null);
  return { context, page, user };
}

// Another user, in a browser context of their own, who opens the page and
// takes over the controller of `device` (the banner's Override) from the
// session that holds it: { context, page, user }.
export async function takingOver(browser, server, device) {
  const other = await newUser(browser, server);
  await other.user.select(device);
  await other.user.override();
  return other;
}

// The children of a device of one type, of a tree as `devices()` answers
// it, in the order the tree lists them.
export function childrenOfType(devices, id, type) {
  return devices.get(id).children.filter((c) => devices.get(c).type === type);
}

// The controller's arrays of such a tree, in the order it lists them:
// [id, letter, drives, logical drives].
export function arraysOf(devices, controller) {
  return childrenOfType(devices, controller, 'ATTR_VALUE_TYPE_ARRAY').map((id) => [id,
    devices.get(id).attrs.ATTR_NAME_ARRAY_LABEL,
    childrenOfType(devices, id, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE'),
    childrenOfType(devices, id, 'ATTR_VALUE_TYPE_LOGICAL_DRIVE')]);
}

export class User {
  constructor(page) {
    this.page = page;
  }

  // Opens the page (in a language when one is given); its tree is read
  // again every `poll` ms while work runs.
  async open(server, language = null) {
    await this.page.goto(server.url('index.htm?poll=300' + (language ? `&ZAVO_LANG=${language}` : '')));
    await treeShown(this.page);
  }

  // Chooses a language in the header's list; the page comes back in it.
  // What its address asked for besides the language (its polls) stays asked for.
  async speak(code) {
    const asked = () => {
      const params = new URL(this.page.url()).searchParams;
      params.delete('ZAVO_LANG');
      return params.toString();
    };
    const before = asked();
    await Promise.all([this.page.waitForURL((url) => url.searchParams.get('ZAVO_LANG') === code),
      this.page.selectOption('#language', code)]);
    await treeShown(this.page);
    assert.equal(asked(), before, 'the address keeps what it asked for');
  }

  // Opens every closed branch of the tree by its twisty.
  async openAll() {
    for (;;) {
      const closed = await this.page.$('#tree [aria-expanded=false] > .tree-row .twisty');
      if (!closed) return;
      await closed.click();
    }
  }

  // The devices of the tree the page holds: id -> {type, label, attrs, parent, children}.
  async devices() {
    return new Map(await this.page.evaluate(() => Array.from(window.zavoApp.byId.values()).map((d) => [d.id, {
      type: d.type, label: d.label, attrs: { ...d.attrs }, parent: d.parent ? d.parent.id : null,
      children: d.children.map((c) => c.id), operations: d.operations.map((o) => o.name),
    }])));
  }

  // Reads the tree afresh (the Refresh button) and answers its devices.
  // Refresh is usable while the page's own polls read; once the read it
  // asked for is shown, Refresh is usable again.
  async refreshed() {
    const before = await this.page.getAttribute('body', 'data-tree-shown');
    await appears(this.page, 'Refresh usable', '#refresh:not([disabled])', ENGINE_MS);
    await this.page.click('#refresh');
    await shows(this.page, 'the tree read again', (shown) => document.body.dataset.treeShown !== shown &&
      !document.getElementById('refresh').disabled, before, ENGINE_MS);
    return this.devices();
  }

  // Clicks the device's row in the tree, opening the branches above it. Each
  // click shows its effect at once (no request to the engine): a branch
  // open, then the device selected and in the pane.
  async select(id) {
    const page = this.page;
    const ancestors = await page.evaluate((deviceId) => {
      const chain = [];
      for (let d = window.zavoApp.byId.get(deviceId); d; d = d.parent) chain.unshift(d.id);
      return chain;
    }, id);
    assert.ok(ancestors.length, `${id} is not in the tree the page holds`);
    let scope = '#tree';
    for (const ancestor of ancestors) {
      const row = `${scope} > li[data-device-id="${ancestor}"], ${scope} > ul > li[data-device-id="${ancestor}"]`;
      await appears(page, `the row of ${ancestor}`, `:is(${row})`);
      if (ancestor !== id && await page.getAttribute(`:is(${row})`, 'aria-expanded') === 'false') {
        await page.click(`:is(${row}) > .tree-row .twisty`);
        await appears(page, `the branch of ${ancestor} open`, `:is(${row})[aria-expanded=true]`);
      }
      scope = `:is(${row})`;
    }
    await page.click(`${scope} > .tree-row .tree-label`);
    await shows(page, `${id} selected`, (deviceId) =>
      document.getElementById('details').dataset.deviceId === deviceId &&
      document.querySelector('#tree [aria-selected=true]').dataset.deviceId === deviceId, id);
    // Status messages name their devices: no placeholder is left in them.
    const messages = await page.$$eval('#details .message-text', (texts) => texts.map((m) => m.textContent));
    for (const text of messages) assert.doesNotMatch(text, /<\d/, text);
    this.messagesSeen = (this.messagesSeen || 0) + messages.length;
  }

  // The tasks the selected device's panel offers, by operation name.
  async offered() {
    return this.page.$$eval('#details .operation', (buttons) => buttons.map((b) => b.dataset.operation));
  }

  // Opens a task of the selected device once the page says whether it may
  // work on its controller (the engine's answer to the lock asked for this
  // selection, not one from before: the task can be clicked, or a banner
  // says why not; a controller another session holds is taken over). The
  // click opens the form at once.
  async task(operation) {
    const page = this.page;
    const task = `#details .operation[data-operation=${operation}]`;
    await appears(page, `the task ${operation}`, task);
    await shows(page, 'the answer to the controller\'s lock', () =>
      document.getElementById('details').dataset.lock !== 'asking', undefined, ENGINE_MS);
    // The banner may be drawn again (the pane redrawn for a fresh read)
    // between finding its Override and the click: then the next turn clicks
    // the new one.
    const override = '#details .lock-banner[data-status=CL] button.danger';
    for (let turn = 0; ; ++turn) {
      const shown = await shows(page, `the task ${operation} usable or the controller held by another session`,
        `${task}:not([disabled]), ${override}`, undefined, ENGINE_MS);
      if (await shown.evaluate((e) => e.classList.contains('operation'))) break;
      assert.ok(turn < 5, `Override did not take the controller: ${await sight(page)}`);
      await shown.click({ timeout: AT_ONCE_MS }).catch(() => {});
      // Answered, the banner goes (a refusal draws a new one).
      await shown.waitForElementState('hidden', { timeout: ENGINE_MS });
    }
    await page.click(`${task}:not([disabled])`);
    return shows(page, `the form of ${operation}`, `#details form.operation-form[data-operation=${operation}]`);
  }

  // Selects the device and holds its controller's lock: once the page has
  // its answer, a session of an earlier test that still holds it is
  // overridden as a user would.
  async holds(id) {
    const page = this.page;
    await this.select(id);
    await shows(page, 'the answer to the controller\'s lock', () =>
      !['asking', undefined].includes(document.getElementById('details').dataset.lock), undefined, ENGINE_MS);
    if (await page.$('#details .lock-banner[data-status=CL] button.danger')) {
      await page.click('#details .lock-banner[data-status=CL] button.danger');
    }
    await shows(page, 'the controller held by this page', () =>
      document.getElementById('details').dataset.lock === 'OK', undefined, ENGINE_MS);
  }

  // Waits until no other session holds the lock of the top-level device
  // `id`, as the engine answers this page's session outside the page (a
  // look, which takes nothing and changes nothing the engine or the page
  // knows): a tab closed with the page's leave has let it go once its leave
  // has reached the engine (close the tab's context only after it: closed
  // while its page is closing, a context can take the page's leave with it
  // and leave its hold to the engine's 5 minutes). Each look's answer is
  // awaited here: given an async predicate, page.waitForFunction takes the
  // promise it returns for a truthy answer and ends after the first look,
  // whatever it said.
  async untilLetGo(id) {
    const until = Date.now() + ENGINE_MS;
    for (;;) {
      const state = await this.page.evaluate(async (device) => {
        // Posted: no look of the page held back (harness.mjs, holdLooks)
        // holds it.
        const key = sessionStorage.getItem('zavo.sessionKey') || '';
        const body = `ZAVO_USER_SESSION_KEY=${encodeURIComponent(key)}&GUI_NAME_TREE_MARK=x` +
          `&GUI_NAME_LOCK_STATE_OF=${encodeURIComponent(device)}`;
        const reply = await (await fetch(new URL('device.js', document.baseURI), {
          method: 'POST', body, cache: 'no-store', credentials: 'same-origin',
          headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        })).text();
        // Only a look of this page's own session says who holds what: the
        // engine answers "" as well for a session it does not know.
        const session = /g_userSessionKey="([^"]*)"/.exec(reply);
        const said = /g_lockState="([A-Z]*)"/.exec(reply);
        if (!key || !reply.startsWith('SIGOK') || session === null || session[1] !== key || said === null) {
          return `no answer for the page's session in ${JSON.stringify(reply.slice(0, 200))}`;
        }
        return said[1];
      }, id);
      if (state === '' || state === 'OK') return;
      if (Date.now() >= until) {
        throw new Error(`${id} not let go within ${ENGINE_MS / 1000} s: the engine says ${state || '""'}; ` +
          `the page shows ${await sight(this.page)}`);
      }
      await setTimeout(LOOK_POLL_MS);
    }
  }

  // Override, on the banner of a controller another session holds; waits
  // until the device's tasks are usable.
  async override() {
    await this.page.click('#details .lock-banner[data-status=CL] button.danger');
    await this.page.locator('#details .operation:not([disabled])').first().waitFor();
  }

  // OK: answers the question the form asks, a line per paragraph and listed
  // change, and leaves it open; null when it asked none and went on (or
  // refused the form).
  async ask() {
    const page = this.page;
    await page.click('#details form.operation-form button[type=submit]');
    // The form's own refusal or question shows at once; a plan or a result
    // is the engine's answer.
    const shown = await shows(page, 'the answer to OK', [
      '#details form.operation-form .confirm:not([hidden])',
      '#details .operation-result[data-outcome]',
      '#details form.operation-form .form-error:not(:empty)',
    ].join(', '), undefined, ENGINE_MS);
    if (!await shown.evaluate((e) => e.classList.contains('confirm'))) return null;
    return shown.evaluate((box) => Array.from(box.querySelectorAll(
      '.warning:not([hidden]), .plan:not([hidden]) p, .plan:not([hidden]) li')).map((e) => e.textContent).join('\n'));
  }

  // OK (and OK again where the form asks first); answers the result shown
  // and keeps the question asked (null when none) in `asked`.
  async confirm() {
    const page = this.page;
    this.asked = await this.ask();
    if (this.asked !== null) {
      // Asked: only the question's two buttons show.
      const yes = await page.$('#details form.operation-form .confirm:not([hidden]) button.danger');
      assert.ok(await yes.isVisible());
      assert.equal(await page.isVisible('#details form.operation-form .form-buttons'), false);
      await yes.click();
    } else {
      const refused = await page.$('#details form.operation-form .form-error:not(:empty)');
      if (refused) return { outcome: 'refused', text: await refused.textContent() };
    }
    const result = await shows(page, 'the result', '#details .operation-result[data-outcome]', undefined, ENGINE_MS);
    return { outcome: await result.getAttribute('data-outcome'), text: await result.textContent() };
  }

  // Cancel on the question asked: the form is back as it was.
  async cancelQuestion() {
    await this.page.click('#details form.operation-form .confirm:not([hidden]) button:not(.danger)');
    await appears(this.page, 'the form back', '#details form.operation-form .form-buttons:not([hidden])');
  }

  // OK on the form as it stands, answering nothing it asks: 'asked' with
  // the question, 'refused' with the form's reason, or 'sent' with the
  // result shown.
  async confirmAsOpened() {
    const page = this.page;
    const asked = await this.ask();
    if (asked !== null) return { outcome: 'asked', text: asked };
    const refusal = await page.$('#details form.operation-form .form-error:not(:empty)');
    if (refusal) return { outcome: 'refused', text: await refusal.textContent() };
    const result = await shows(page, 'the result', '#details .operation-result[data-outcome]', undefined, ENGINE_MS);
    return { outcome: 'sent', text: await result.textContent() };
  }

  async succeeds() {
    const { outcome, text } = await this.confirm();
    assert.equal(outcome, 'success', text);
  }

  // OK on a form left as it opened: it says so and sends nothing.
  async sendsNothing() {
    const page = this.page;
    page.requests.length = 0;
    await page.click('#details form.operation-form button[type=submit]');
    await appears(page, 'the form\'s refusal', '#details form .form-error:not(:empty)');
    assert.ok(!page.requests.some((u) => u.includes('action.js')), 'an unchanged form sends nothing');
  }

  // Waits until no device shows a running operation.
  async idle() {
    await shows(this.page, 'no operation running', () => document.body.dataset.progress === 'idle', undefined, ENGINE_MS);
  }

  field(attribute) {
    return `#details form.operation-form [data-attribute=${attribute}]`;
  }

  // Makes the choice whose text is `label` (or matches it) in the field of
  // `attribute`: an entry of its drop-down list, or its option where the
  // choices are too long for a list to show them whole.
  async choose(attribute, label) {
    const field = this.field(attribute);
    if (await this.page.$(`${field} > select`)) {
      const entries = await this.page.$$eval(`${field} > select > option`, (os) => os.map((o) => o.textContent));
      const entry = entries.find((text) => (label instanceof RegExp ? label.test(text) : text === label));
      assert.ok(entry !== undefined, `${attribute} offers ${label}: ${entries.join(' | ')}`);
      await this.page.selectOption(`${field} > select`, { label: entry });
      return;
    }
    const options = this.page.locator(`${field} > .form-options > label.form-choice`);
    const texts = (await options.allTextContents()).map((text) => text.trim());
    const at = texts.findIndex((text) => (label instanceof RegExp ? label.test(text) : text === label));
    assert.ok(at >= 0, `${attribute} offers ${label}: ${texts.join(' | ')}`);
    await options.nth(at).locator('input').check();
  }

  // The text of the choice made in the field of `attribute`.
  async chosen(attribute) {
    return this.page.$eval(this.field(attribute), (field) => {
      const select = field.querySelector(':scope > select');
      if (select) return select.selectedOptions[0] ? select.selectedOptions[0].textContent : '';
      const option = field.querySelector(':scope > .form-options > label.form-choice:has(input:checked)');
      return option ? option.textContent.trim() : '';
    });
  }

  // The checkbox of the choice whose text holds `label` (not followed by a
  // digit: "Bay 1" is not "Bay 11").
  choice(label) {
    const ending = new RegExp(label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '(?!\\d)');
    return this.page.locator('#details form.operation-form label.form-choice', { hasText: ending }).locator('input');
  }

  async tick(label, checked = true) {
    await this.choice(label).setChecked(checked);
  }
}
