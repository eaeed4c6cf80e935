// A force-directed layout of the exposure graph: nodes repel each other, links pull their ends
// towards a rest length, gravity pulls every node to the middle and friction damps the motion.
// It runs to rest before the graph is drawn, so the drawn positions stay put when the chart is
// configured again (a selection, a theme switch); a new seed gives a new layout.
import type { ExposureGraph } from "./model";

export interface ForceSettings {
  repulsion: number;
  /** Rest length of the strongest and of the weakest link. */
  edgeLength: [short: number, long: number];
  gravity: number;
  friction: number;
  iterations: number;
}

export const NORMAL_FORCES: ForceSettings = {
  repulsion: 320,
  edgeLength: [70, 170],
  gravity: 0.05,
  friction: 0.5,
  iterations: 300,
};

export const LARGE_FORCES: ForceSettings = {
  repulsion: 90,
  edgeLength: [30, 90],
  gravity: 0.1,
  friction: 0.5,
  iterations: 120,
};

/** A small deterministic random sequence (mulberry32). */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Node id → [x, y] around the origin. */
export function forceLayout(
  graph: Pick<ExposureGraph, "nodes" | "links">,
  settings: ForceSettings,
  seed = 1,
): Map<string, [number, number]> {
  const { nodes, links } = graph;
  const n = nodes.length;
  const index = new Map(nodes.map((node, i) => [node.id, i]));
  const rand = random(seed);
  const radius = 40 * Math.sqrt(n + 1);
  const x = new Float64Array(n);
  const y = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const angle = rand() * 2 * Math.PI;
    const r = radius * Math.sqrt(rand());
    x[i] = r * Math.cos(angle);
    y[i] = r * Math.sin(angle);
  }
  const weights = links.map((l) => l.weight);
  const minW = Math.min(...weights, 1);
  const maxW = Math.max(...weights, 1);
  const [short, long] = settings.edgeLength;
  const springs = links
    .map((l) => {
      const a = index.get(l.source);
      const b = index.get(l.target);
      // Heavier links are shorter.
      const share = maxW === minW ? 0 : (l.weight - minW) / (maxW - minW);
      return a === undefined || b === undefined
        ? null
        : { a, b, rest: long - (long - short) * share };
    })
    .filter((s): s is { a: number; b: number; rest: number } => s !== null);

  const vx = new Float64Array(n);
  const vy = new Float64Array(n);
  const fx = new Float64Array(n);
  const fy = new Float64Array(n);
  for (let step = 0; step < settings.iterations; step++) {
    // Cooling: the last steps only settle.
    const heat = 1 - step / settings.iterations;
    fx.fill(0);
    fy.fill(0);
    for (let i = 0; i < n; i++) {
      const xi = x[i] ?? 0;
      const yi = y[i] ?? 0;
      for (let j = i + 1; j < n; j++) {
        let dx = xi - (x[j] ?? 0);
        let dy = yi - (y[j] ?? 0);
        let d2 = dx * dx + dy * dy;
        if (d2 < 1e-6) {
          dx = rand() - 0.5;
          dy = rand() - 0.5;
          d2 = dx * dx + dy * dy;
        }
        const d = Math.sqrt(d2);
        const push = (settings.repulsion * 50) / d2;
        const px = (dx / d) * push;
        const py = (dy / d) * push;
        fx[i] = (fx[i] ?? 0) + px;
        fy[i] = (fy[i] ?? 0) + py;
        fx[j] = (fx[j] ?? 0) - px;
        fy[j] = (fy[j] ?? 0) - py;
      }
    }
    for (const { a, b, rest } of springs) {
      const dx = (x[b] ?? 0) - (x[a] ?? 0);
      const dy = (y[b] ?? 0) - (y[a] ?? 0);
      const d = Math.sqrt(dx * dx + dy * dy) || 1;
      const pull = (d - rest) * 0.1;
      const px = (dx / d) * pull;
      const py = (dy / d) * pull;
      fx[a] = (fx[a] ?? 0) + px;
      fy[a] = (fy[a] ?? 0) + py;
      fx[b] = (fx[b] ?? 0) - px;
      fy[b] = (fy[b] ?? 0) - py;
    }
    for (let i = 0; i < n; i++) {
      fx[i] = (fx[i] ?? 0) - (x[i] ?? 0) * settings.gravity;
      fy[i] = (fy[i] ?? 0) - (y[i] ?? 0) * settings.gravity;
      vx[i] = ((vx[i] ?? 0) + (fx[i] ?? 0)) * settings.friction;
      vy[i] = ((vy[i] ?? 0) + (fy[i] ?? 0)) * settings.friction;
      // No node jumps further than the heat allows in one step.
      const speed = Math.hypot(vx[i] ?? 0, vy[i] ?? 0);
      const limit = 30 * heat + 1;
      const scale = speed > limit ? limit / speed : 1;
      x[i] = (x[i] ?? 0) + (vx[i] ?? 0) * scale;
      y[i] = (y[i] ?? 0) + (vy[i] ?? 0) * scale;
    }
  }
  const out = new Map<string, [number, number]>();
  nodes.forEach((node, i) => out.set(node.id, [x[i] ?? 0, y[i] ?? 0]));
  return out;
}
