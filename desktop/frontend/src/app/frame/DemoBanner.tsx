// The strip above the header while demo mode is on.
import { Button } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { appStore, useAppStore } from "../../store/store";

export function DemoBanner() {
  const t = useTranslate();
  const demo = useAppStore((s) => s.info?.demo === true);
  if (!demo) return null;
  return (
    <div
      role="status"
      className="flex shrink-0 items-center gap-3 border-b border-medium/30 bg-medium/10 px-5 py-1.5 text-xs text-fg"
    >
      <span className="rounded-full border border-medium/40 px-2 text-[10.5px] font-semibold tracking-wider text-medium">
        {t("demo.badge")}
      </span>
      <span className="min-w-0 flex-1">{t("demo.banner")}</span>
      <Button
        size="sm"
        variant="ghost"
        onClick={() => {
          void appStore.getState().setDemo(false);
        }}
      >
        {t("demo.exit")}
      </Button>
    </div>
  );
}
