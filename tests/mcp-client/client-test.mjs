// Drives `ravonotes mcp-server` with the reference MCP client library, the way
// an AI client does: it starts the server as a child process and talks to it
// over standard input and output.
//
//   node client-test.mjs <path of ravonotes> <folder holding node_modules>
//
// Each check runs against a fresh library in a temporary folder. Prints
// "N passed, N failed" and exits non-zero when a check failed.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [tool, modulesDir] = process.argv.slice(2);
if (!tool || !modulesDir) {
  console.error('usage: node client-test.mjs <ravonotes> <folder holding node_modules>');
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

// Starts a server on a new library and connects a client to it.
async function connect(args = [], extraEnv = {}) {
  const library = mkdtempSync(path.join(tmpdir(), 'ravonotes-mcp-'));
  const env = { ...process.env, RAVONOTES_DATA_DIR: library, ...extraEnv };
  delete env.RAVONOTES_MCP_ONLY_TAGS;
  delete env.RAVONOTES_MCP_EXCLUDE_TAGS;
  Object.assign(env, extraEnv);
  const transport = new StdioClientTransport({ command: tool, args: ['mcp-server', ...args], env, stderr: 'pipe' });
  const client = new Client({ name: 'ravonotes-test', version: '1.0.0' });
  await client.connect(transport);
  return {
    client,
    async close() {
      await client.close();
      rmSync(library, { recursive: true, force: true });
    },
  };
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
