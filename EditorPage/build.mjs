// Bundles the editor page: node build.mjs <node_modules folder> <output folder>.
// The output is the same bytes for the same sources and lock file.
import { copyFileSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [modules, out] = process.argv.slice(2).map((p) => resolve(p));
if (!modules || !out) {
  console.error("usage: node build.mjs <node_modules folder> <output folder>");
  process.exit(64);
}
const esbuild = createRequire(join(modules, "package.json"))("esbuild");

mkdirSync(out, { recursive: true });
await esbuild.build({
  absWorkingDir: here,
  entryPoints: { editor: join(here, "src/main.js"), export: join(here, "src/export.js") },
  outdir: out,
  nodePaths: [modules],
  bundle: true,
  format: "iife",
  target: "es2020",
  minify: true,
  legalComments: "none",
  charset: "utf8",
  sourcemap: false,
  logLevel: "warning",
});
for (const file of ["index.html", "editor.css", "export.html", "export.css"]) copyFileSync(join(here, file), join(out, file));
