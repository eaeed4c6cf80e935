// The finding details drawer: open while the store names a finding, it loads that finding's
// details, and the page texts on first need, and shows them. Mounted once in the shell.
import { Suspense, lazy, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button, Callout, Drawer, SeverityBadge, Skeleton, visibleText } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { loadPageTexts, pageTextsLoaded } from "../../i18n/translate";
import { backend, errorText } from "../../ipc/client";
import type { FindingDetail } from "../../ipc/types";
import { appStore, useAppStore } from "../../store/store";
import { trapTab } from "./focusTrap";
import { shownFinding } from "./model";

/** Pixels; the toasts keep clear of it. */
export const DRAWER_WIDTH = 640;

// The body is fetched with the first finding opened, keeping it out of the entry module.
const DrawerBody = lazy(() => import("./DrawerBody").then((m) => ({ default: m.DrawerBody })));

/** The last reply, tagged with the id it was asked for. */
type Loaded = { id: string; detail: FindingDetail } | { id: string; error: string };

/** Remembers the focused element when `open` becomes true and gives the focus back on close. */
function useFocusRestore(open: boolean): void {
  const remembered = useRef<HTMLElement | null>(null);
  // A layout effect: it runs before the drawer's panel takes the focus.
  useLayoutEffect(() => {
    if (!open) return;
    const active = document.activeElement;
    remembered.current = active instanceof HTMLElement && active !== document.body ? active : null;
    return () => {
      const el = remembered.current;
      remembered.current = null;
      if (el?.isConnected) el.focus({ preventScroll: true });
    };
  }, [open]);
}

export function FindingDrawer() {
  const t = useTranslate();
  const selected = useAppStore((s) => s.selectedFinding);
  const [reloads, setReloads] = useState(0);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const panel = useRef<HTMLDivElement | null>(null);
  const open = selected !== null;

  useFocusRestore(open);

  useEffect(() => {
    if (selected === null) return;
    // A reply for an id or a request that has since been replaced is dropped. The details show
    // once the page texts are in as well, which the first opening may still have to load: the
    // outcome waits for both, so that a failure is told in the language's texts when they came.
    let current = true;
    void Promise.allSettled([backend.findingDetail(selected), loadPageTexts()]).then(
      ([detail, texts]) => {
        if (!current) return;
        if (detail.status === "rejected")
          setLoaded({ id: selected, error: errorText(detail.reason) });
        else if (texts.status === "rejected")
          setLoaded({ id: selected, error: errorText(texts.reason) });
        else setLoaded({ id: selected, detail: detail.value });
      },
    );
    return () => {
      current = false;
    };
  }, [selected, reloads]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (panel.current !== null) trapTab(e, panel.current);
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const close = useCallback(() => {
    appStore.getState().openFinding(null);
  }, []);
  const reload = useCallback(() => {
    setReloads((n) => n + 1);
  }, []);

  // Changes once, from false to true, before the settled load that brings the texts is shown.
  const textsIn = pageTextsLoaded();
  const shown = loaded !== null && loaded.id === selected ? loaded : null;
  const detail = shown !== null && "detail" in shown ? shown.detail : null;
  const finding = detail !== null && selected !== null ? shownFinding(detail, selected) : null;

  const title =
    finding !== null ? (
      <div className="flex min-w-0 items-center gap-2">
        <SeverityBadge severity={finding.severity} />
        <h2
          className="truncate text-[15px] font-semibold text-fg"
          title={visibleText(finding.rule_name)}
        >
          {visibleText(finding.rule_name)}
        </h2>
      </div>
    ) : textsIn ? (
      <h2 className="text-[15px] font-semibold text-fg">{t("findings.drawer.title")}</h2>
    ) : (
      <Skeleton className="h-5 w-40" />
    );

  const skeleton = (
    <div role="status" aria-label={t("misc.loading")} className="space-y-4 p-5">
      <Skeleton className="h-20" />
      <Skeleton className="h-28" />
      <Skeleton className="h-40" />
      <Skeleton className="h-32" />
    </div>
  );

  let content;
  if (shown === null) {
    content = skeleton;
  } else if ("error" in shown) {
    content = (
      <div className="space-y-3 p-5">
        <Callout tone="danger">
          {textsIn ? t("findings.drawer.loadFailed", { error: shown.error }) : shown.error}
        </Callout>
        <Button size="sm" onClick={reload}>
          {textsIn ? t("findings.drawer.retry") : t("actions.refresh")}
        </Button>
      </div>
    );
  } else if (finding === null || detail === null) {
    content = <p className="p-5 text-sm text-fg-muted">{t("findings.drawer.notFound")}</p>;
  } else {
    content = (
      <Suspense fallback={skeleton}>
        <DrawerBody key={selected} detail={detail} finding={finding} onReload={reload} />
      </Suspense>
    );
  }

  return (
    <Drawer open={open} onClose={close} title={title} width={DRAWER_WIDTH} ref={panel}>
      <div aria-busy={shown === null}>{content}</div>
    </Drawer>
  );
}
