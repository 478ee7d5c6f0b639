// Drives `ravonotes mcp-server` with the reference MCP client library, the way
// an AI client does: it starts the server as a child process and talks to it
// over standard input and output.
//
//   node client-test.mjs <ravonotes> <folder holding node_modules> <RavoNotes>
//
// Each check runs against a fresh library in a temporary folder, prepared by
// the application program. Prints "N passed, N failed" and exits non-zero
// when a check failed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [tool, modulesDir, app] = process.argv.slice(2);
if (!tool || !modulesDir || !app) {
  console.error('usage: node client-test.mjs <ravonotes> <folder holding node_modules> <RavoNotes>');
  process.exit(64);
}
const require = createRequire(path.join(path.resolve(modulesDir), 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

const expectedTools = [
  'create_note', 'get_note', 'app_open_note', 'read_note_content', 'read_note_outline', 'app_get_selection',
  'list_notes', 'search_notes', 'search_in_note', 'append_to_note', 'overwrite_note', 'edit_note', 'list_pins',
  'add_pins', 'remove_pins', 'archive_note', 'trash_note', 'restore_note', 'list_tags', 'add_tags', 'remove_tags',
  'rename_tag', 'delete_tag', 'list_attachments', 'add_attachment_from_url', 'delete_attachment',
  'create_note_from_template', 'capture_thought',
];

// A new, empty library folder, prepared the way the application prepares one.
function newLibrary() {
  const library = mkdtempSync(path.join(tmpdir(), 'ravonotes-mcp-'));
  execFileSync(app, ['--prepare-library-only'], {
    env: { ...process.env, RAVONOTES_DATA_DIR: library },
    stdio: 'ignore',
  });
  return library;
}

// Starts a server on a library (a new one unless given) and connects a client.
async function connect(args = [], library = newLibrary()) {
  const env = { ...process.env, RAVONOTES_DATA_DIR: library };
  delete env.RAVONOTES_MCP_ONLY_TAGS;
  delete env.RAVONOTES_MCP_EXCLUDE_TAGS;
  delete env.QUENDREL_MCP_ONLY_TAGS;
  delete env.QUENDREL_MCP_EXCLUDE_TAGS;
  const transport = new StdioClientTransport({ command: tool, args: ['mcp-server', ...args], env, stderr: 'pipe' });
  const client = new Client({ name: 'ravonotes-test', version: '1.0.0' });
  await client.connect(transport);
  return {
    client,
    library,
    async close({ keep = false } = {}) {
      await client.close();
      if (!keep) rmSync(library, { recursive: true, force: true });
    },
  };
}

// The structured result of a successful call.
async function ok(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.notEqual(result.isError, true, `${name}: ${JSON.stringify(result)}`);
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}

// The parsed error object of a failed call.
function errorOf(result) {
  assert.equal(result.isError, true, JSON.stringify(result));
  assert.equal(result.structuredContent, undefined);
  return JSON.parse(result.content[0].text).error;
}

const checks = [];
const check = (name, body) => checks.push({ name, body });

check('initialize reports the server and its instructions', async () => {
  const { client, close } = await connect();
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'ravonotes', title: 'Ravo Notes', version: '1.3.0 (12)' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.match(client.getInstructions(), /^This server works on the user's notes library\./);
    await client.ping();
  } finally {
    await close();
  }
});

check('tools/list gives the 28 tools in catalogue order', async () => {
  const { client, close } = await connect();
  try {
    const { tools, nextCursor } = await client.listTools();
    assert.equal(nextCursor, undefined);
    assert.deepEqual(tools.map((t) => t.name), expectedTools);
    const overwrite = tools.find((t) => t.name === 'overwrite_note');
    assert.deepEqual(overwrite.annotations, { readOnlyHint: false, destructiveHint: true, idempotentHint: true });
    assert.deepEqual(overwrite.inputSchema.required, ['content', 'baseHash']);
    assert.equal(overwrite.title, 'Overwrite Note');
  } finally {
    await close();
  }
});

check('argument errors come back as tool errors', async () => {
  const { client, close } = await connect();
  try {
    await client.listTools();
    assert.deepEqual(errorOf(await client.callTool({ name: 'search_notes', arguments: {} })),
      { code: 'usage', message: 'missing required field: query' });
    assert.deepEqual(errorOf(await client.callTool({ name: 'get_note', arguments: { id: 'a', title: 'b' } })),
      { code: 'usage', message: 'Provide note ID or title, not both' });
    assert.deepEqual(errorOf(await client.callTool({ name: 'capture_thought', arguments: { text: 'x', title: 't' } })),
      { code: 'usage', message: 'Unknown field: title' });
    await assert.rejects(client.callTool({ name: 'LIST_NOTES', arguments: {} }), /unknown tool: LIST_NOTES/);
  } finally {
    await close();
  }
});

check('create, search, read with its hash, overwrite once, refuse the stale hash', async () => {
  const { client, close } = await connect();
  try {
    await client.listTools();
    const created = await ok(client, 'create_note', { title: 'Plan', content: 'first draft of the garden plan' });
    assert.equal(created.title, 'Plan');
    assert.equal(created.location, 'notes');
    assert.match(created.content, /first draft of the garden plan/);

    const found = await ok(client, 'search_notes', { query: 'garden' });
    assert.equal(found.total, 1);
    assert.equal(found.results[0].metadata.id, created.id);

    const read = await ok(client, 'read_note_content', { id: created.id });
    assert.equal(read.content, created.content);
    assert.match(read.hash, /^[0-9a-f]{7}$/);

    const written = await ok(client, 'overwrite_note',
      { id: created.id, content: '# Plan\nsecond draft', baseHash: read.hash });
    assert.ok(written.changedMetadata.length !== undefined);
    assert.equal((await ok(client, 'read_note_content', { id: created.id })).content, '# Plan\nsecond draft');

    const stale = errorOf(await client.callTool({ name: 'overwrite_note',
      arguments: { id: created.id, content: '# Plan\nthird draft', baseHash: read.hash } }));
    assert.equal(stale.code, 'stale_hash');
    assert.equal(stale.message, 'The note changed since it was read. Re-read it and retry.');
    assert.match(stale.details.hash, /^[0-9a-f]{7}$/);
    assert.equal((await ok(client, 'read_note_content', { id: created.id })).content, '# Plan\nsecond draft');

    const missing = errorOf(await client.callTool({ name: 'get_note', arguments: { id: 'no-such-note' } }));
    assert.deepEqual(missing, { code: 'note_not_found', message: 'Note not found: no-such-note' });
  } finally {
    await close();
  }
});

check('with --only-tags work, notes outside work are invisible and new notes get the tag', async () => {
  const seed = await connect();
  const home = await ok(seed.client, 'create_note', { title: 'Home note', content: 'shared word', tags: ['home'] });
  const work = await ok(seed.client, 'create_note', { title: 'Work note', content: 'shared word', tags: ['work'] });
  await seed.close({ keep: true });

  const { client, close } = await connect(['--only-tags', 'work'], seed.library);
  try {
    const listed = await ok(client, 'list_notes', {});
    assert.equal(listed.total, 1);
    assert.deepEqual(listed.metadata.map((m) => m.id), [work.id]);
    assert.equal((await ok(client, 'search_notes', { query: 'shared' })).total, 1);
    assert.deepEqual((await ok(client, 'list_tags', {})).tags, ['work']);
    for (const [name, args] of [
      ['get_note', { id: home.id }],
      ['read_note_content', { id: home.id }],
      ['read_note_outline', { id: home.id }],
      ['append_to_note', { id: home.id, content: 'more' }],
      ['add_tags', { id: home.id, tags: ['work'] }],
      ['trash_note', { id: home.id }],
    ]) {
      const error = errorOf(await client.callTool({ name, arguments: args }));
      assert.equal(error.code, 'out_of_scope', `${name}: ${JSON.stringify(error)}`);
    }
    const byTitle = errorOf(await client.callTool({ name: 'get_note', arguments: { title: 'Home note' } }));
    assert.ok(['note_not_found', 'out_of_scope'].includes(byTitle.code), JSON.stringify(byTitle));

    const captured = await ok(client, 'capture_thought', { text: 'An idea for later' });
    assert.ok(captured.tags.includes('work'), JSON.stringify(captured));
    const made = await ok(client, 'create_note', { title: 'Another' });
    assert.ok(made.tags.includes('work'), JSON.stringify(made));
    assert.equal((await ok(client, 'list_notes', {})).total, 3);
  } finally {
    await close();
  }
});

let passed = 0;
let failed = 0;
for (const { name, body } of checks) {
  try {
    await body();
    passed += 1;
    console.log(`ok - ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`not ok - ${name}\n${error?.stack ?? error}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
