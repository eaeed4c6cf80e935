// The main open-source components of the program, as the About page lists them.

/** The key of a component's purpose text under `about.components.uses`. */
export type ComponentUse =
  | "shell"
  | "json"
  | "regex"
  | "prefilter"
  | "threads"
  | "traversal"
  | "database"
  | "zstd"
  | "hmac"
  | "watcher"
  | "ui"
  | "charts"
  | "tables"
  | "state"
  | "icons"
  | "styling"
  | "sansFont"
  | "monoFont";

export interface OpenSourceComponent {
  name: string;
  use: ComponentUse;
  /** SPDX licence identifier. */
  license: string;
}

export interface ComponentTable {
  part: "engine" | "interface";
  language: string;
  rows: readonly OpenSourceComponent[];
}

export const COMPONENT_TABLES: readonly ComponentTable[] = [
  {
    part: "engine",
    language: "C++",
    rows: [
      { name: "GTK 3 · WebKitGTK", use: "shell", license: "LGPL-2.1-or-later" },
      { name: "JSON for Modern C++", use: "json", license: "MIT" },
      { name: "RE2", use: "regex", license: "BSD-3-Clause" },
      { name: "Vectorscan", use: "prefilter", license: "BSD-3-Clause" },
      {
        name: "GNU libstdc++",
        use: "threads",
        license: "GPL-3.0-with-GCC-exception",
      },
      {
        name: "GNU C Library",
        use: "traversal",
        license: "LGPL-2.1-or-later",
      },
      { name: "SQLite", use: "database", license: "blessing" },
      { name: "Zstandard", use: "zstd", license: "BSD-3-Clause" },
      { name: "OpenSSL", use: "hmac", license: "Apache-2.0" },
      { name: "Linux inotify", use: "watcher", license: "GPL-2.0-only WITH Linux-syscall-note" },
    ],
  },
  {
    part: "interface",
    language: "TypeScript",
    rows: [
      { name: "React", use: "ui", license: "MIT" },
      { name: "Apache ECharts", use: "charts", license: "Apache-2.0" },
      { name: "TanStack Virtual", use: "tables", license: "MIT" },
      { name: "Zustand", use: "state", license: "MIT" },
      { name: "Lucide", use: "icons", license: "ISC" },
      { name: "Tailwind CSS", use: "styling", license: "MIT" },
      { name: "Inter", use: "sansFont", license: "OFL-1.1" },
      { name: "JetBrains Mono", use: "monoFont", license: "OFL-1.1" },
    ],
  },
];
