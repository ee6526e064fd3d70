// The npm package: `npm pack` gives a tarball of the package's files that
// installs into an empty project with no network and no npm cache, and
// works there, types included.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { ledra, outDir, packageDir } from './helpers.js';

const npm = process.env.NPM ?? 'npm';
const manifest = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));

test('the manifest describes an ES module with its types', () => {
  assert.equal(manifest.name, 'ledra');
  assert.equal(manifest.type, 'module');
  assert.deepEqual(manifest.exports['.'], { types: './ledra.d.ts',
    default: './ledra.js' });
  assert.ok(ledra.libraryVersion.startsWith(`${manifest.version}.`),
    `package ${manifest.version}, library ${ledra.libraryVersion}`);
  assert.deepEqual(Object.keys(manifest.dependencies ?? {}), []);
});

test('the declarations name what the module exports', () => {
  const declarations = readFileSync(join(packageDir, 'ledra.d.ts'), 'utf8');
  const declared = [...declarations.matchAll(
    /^export (?:declare )?(?:function|const|class) (\w+)/gm)].map((m) => m[1]);
  assert.deepEqual(declared.sort(), Object.keys(ledra).sort());
});

test('the tarball installs offline into an empty project and works', () => {
  const work = join(outDir, 'package-test');
  rmSync(work, { recursive: true, force: true });
  const source = join(work, 'source');
  const project = join(work, 'project');
  cpSync(packageDir, source, { recursive: true });
  mkdirSync(project);
  const env = { ...process.env, npm_config_cache: join(work, 'npm-cache'),
    npm_config_update_notifier: 'false', npm_config_fund: 'false',
    npm_config_audit: 'false' };

  // prepack builds the module from a source tree; here it is built already.
  const [packed] = JSON.parse(execFileSync(npm, ['pack', '--json',
    '--ignore-scripts', '--pack-destination', work], { cwd: source, env,
    encoding: 'utf8' }));
  assert.deepEqual(packed.files.map((f) => f.path).sort(),
    ['LICENSE', 'README.md', 'ledra.d.ts', 'ledra.js', 'ledra.wasm',
      'package.json']);
  const tarball = join(work, packed.filename);
  console.log(`${packed.filename}: ${statSync(tarball).size} bytes packed, ` +
    `${packed.unpackedSize} unpacked`);

  writeFileSync(join(project, 'package.json'),
    JSON.stringify({ name: 'consumer', private: true, type: 'module' }));
  execFileSync(npm, ['install', '--offline', '--no-package-lock', tarball],
    { cwd: project, env, stdio: 'pipe' });
  writeFileSync(join(project, 'main.js'), `
    import { markdownToHtml, parse, EXTENSIONS } from 'ledra';
    const doc = parse('# Hi\\n\\n- [x] done', { gfm: true });
    console.log(JSON.stringify({
      html: markdownToHtml('*ok* ~~no~~', { gfm: true }),
      heading: doc.firstChild.headingLevel,
      task: doc.lastChild.firstChild.taskChecked,
      extensions: EXTENSIONS.length,
    }));
    doc.free();`);
  const result = JSON.parse(execFileSync(process.execPath, ['main.js'],
    { cwd: project, encoding: 'utf8' }));
  assert.deepEqual(result, { html: '<p><em>ok</em> <del>no</del></p>\n',
    heading: 1, task: true, extensions: ledra.EXTENSIONS.length });
  const installed = join(project, 'node_modules', 'ledra');
  assert.equal(readFileSync(join(installed, 'ledra.d.ts'), 'utf8'),
    readFileSync(join(packageDir, 'ledra.d.ts'), 'utf8'));
  rmSync(work, { recursive: true, force: true });
});
