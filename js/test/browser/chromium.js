// Headless Chromium driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe: commands on fd 3, events and answers on fd 4,
// each message JSON ended by a NUL byte), so no driver package is needed.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

// The browser: LEDRA_CHROMIUM, else the first of the usual names on PATH.
export function findChromium() {
  if (process.env.LEDRA_CHROMIUM)
    return process.env.LEDRA_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome',
    'google-chrome-stable'])
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
      const path = join(dir, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {
        // not here
      }
    }
  return null;
}

export async function launch(executable, { width = 1400, height = 900 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'ledra-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-extensions', '--mute-audio',
    '--hide-scrollbars', `--window-size=${width},${height}`,
    `--user-data-dir=${profile}`, '--remote-debugging-pipe', 'about:blank'];
  // Chromium's sandbox cannot start as root; for everyone else it stays on.
  if (process.getuid?.() === 0)
    args.unshift('--no-sandbox');
  const child = spawn(executable, args,
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (data) => { stderr = (stderr + data).slice(-4000); });
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  // A browser that exits early closes the pipe: writing to it then fails
  // the command that was sent, not the test process.
  toBrowser.on('error', () => {});

  let nextId = 1;
  const waiting = new Map();
  const listeners = new Set();
  let buffered = '';
  fromBrowser.on('data', (data) => {
    buffered += data.toString('utf8');
    let end;
    while ((end = buffered.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      if (message.id !== undefined) {
        const pending = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error)
          pending.reject(new Error(`${pending.method}: ${message.error.message}`));
        else
          pending.resolve(message.result);
      } else {
        for (const listener of listeners)
          listener(message);
      }
    }
  });
  const exited = new Promise((resolve) => {
    child.on('exit', resolve);
    child.on('error', (error) => {
      stderr += `${error.message}\n`;
      resolve();
    });
  });
  exited.then(() => {
    for (const pending of waiting.values())
      pending.reject(new Error(`chromium has exited: ${stderr}`));
  });

  let gone = false;
  exited.then(() => { gone = true; });

  function send(method, params = {}, sessionId) {
    if (gone)
      return Promise.reject(new Error(`chromium has exited: ${stderr}`));
    const id = nextId++;
    const message = { id, method, params };
    if (sessionId)
      message.sessionId = sessionId;
    toBrowser.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) =>
      waiting.set(id, { resolve, reject, method }));
  }

  function waitFor(method, sessionId, timeout = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        listeners.delete(listener);
        reject(new Error(`timed out waiting for ${method}`));
      }, timeout);
      const listener = (message) => {
        if (message.method === method && message.sessionId === sessionId) {
          clearTimeout(timer);
          listeners.delete(listener);
          resolve(message.params);
        }
      };
      listeners.add(listener);
    });
  }

  async function newPage() {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget',
      { targetId, flatten: true });
    const page = (method, params) => send(method, params, sessionId);
    await page('Page.enable');
    await page('Runtime.enable');
    const errors = [];
    listeners.add((message) => {
      if (message.sessionId === sessionId &&
          message.method === 'Runtime.exceptionThrown')
        errors.push(message.params.exceptionDetails);
    });
    await page('Emulation.setDeviceMetricsOverride',
      { width, height, deviceScaleFactor: 1, mobile: false });
    return {
      errors,
      async goto(url) {
        const loaded = waitFor('Page.loadEventFired', sessionId);
        await page('Page.navigate', { url });
        await loaded;
      },
      // The value of a JavaScript expression (awaited), or its exception.
      async evaluate(expression) {
        const { result, exceptionDetails } = await page('Runtime.evaluate',
          { expression, awaitPromise: true, returnByValue: true });
        if (exceptionDetails)
          throw new Error(`in the page: ${exceptionDetails.exception?.description ??
            exceptionDetails.text}`);
        return result.value;
      },
      async waitUntil(expression, timeout = 15000) {
        const deadline = Date.now() + timeout;
        for (;;) {
          if (await this.evaluate(expression))
            return;
          if (Date.now() > deadline)
            throw new Error(`timed out waiting for ${expression}`);
          await new Promise((resolve) => setTimeout(resolve, 25));
        }
      },
      // Types text into the focused element, one key at a time.
      async type(text) {
        for (const character of text) {
          if (character === '\n') {
            const key = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13,
              text: '\r', unmodifiedText: '\r' };
            await page('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
            await page('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
          } else {
            await page('Input.dispatchKeyEvent',
              { type: 'keyDown', key: character, text: character,
                unmodifiedText: character });
            await page('Input.dispatchKeyEvent', { type: 'keyUp', key: character });
          }
        }
      },
      async click(selector) {
        const box = await this.evaluate(`(() => {
          const r = document.querySelector(${JSON.stringify(selector)})
            .getBoundingClientRect();
          return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
        })()`);
        for (const type of ['mousePressed', 'mouseReleased'])
          await page('Input.dispatchMouseEvent',
            { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
      },
      async screenshot() {
        const { data } = await page('Page.captureScreenshot', { format: 'png' });
        return Buffer.from(data, 'base64');
      },
    };
  }

  return {
    newPage,
    // Closes the browser (killing it if it does not go within seconds),
    // lets go of its pipes and removes its profile.
    async close() {
      const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      await Promise.race([send('Browser.close').catch(() => {}), wait(5000)]);
      await Promise.race([exited, wait(5000)]);
      if (!gone)
        child.kill('SIGKILL');
      await exited;
      for (const stream of [toBrowser, fromBrowser, child.stderr])
        stream.destroy();
      // Helper processes may still be writing to the profile for a moment.
      rmSync(profile, { recursive: true, force: true, maxRetries: 10,
        retryDelay: 200 });
    },
  };
}
