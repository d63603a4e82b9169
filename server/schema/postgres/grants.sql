-- Privileges on the suite's database for the application server's three roles (see
-- roles.sql), run by the owner of the database after schema.sql. The client's SQL is not
-- trusted, so each kind of statement runs as a role that can do no more than its job:
--
-- varsel_lectura    the clients' reading statements: SELECT on the report tables, never
--                   on the server's own tables (SV_*), which hold the credential hashes;
-- varsel_escritura  the clients' changing statements, which only advance the document
--                   counters: reads like varsel_lectura, changes GN_CONSE and GN_PERCO;
-- varsel_servidor   the server's own statements: the login reads SV_USUAR and SV_PARAM,
--                   apply-updates writes the notes tables and the keys of the applies
--                   (SV_APLIC), and the sessions live in SV_SESIO.
--
-- None of them owns anything or may create anything, not even temporary tables. Every
-- statement may run again.

-- Nobody else reaches the database; the three roles may connect, and no more.
DO $$
BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO varsel_lectura, varsel_escritura, varsel_servidor',
                   current_database());
END
$$;

REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO varsel_lectura, varsel_escritura, varsel_servidor;

GRANT SELECT ON GN_EMPRE, GN_UEMPR, GN_DIGIF, GN_DDIGI, GN_DOCUM, GN_CONSE, GN_PERCO,
                NM_ESCAR, AC_TIPCA, AC_NIVEL, NM_MDEJA, BI_CARGO, GN_CCOST, GN_NIVEL, GN_ANIVE,
                BI_EMPLE, AC_PLANT, NM_CONTR, nm_encar, GN_NOTAS, GN_NFILE, GN_CONOT
    TO varsel_lectura, varsel_escritura, varsel_servidor;

GRANT INSERT, UPDATE, DELETE ON GN_CONSE, GN_PERCO TO varsel_escritura;

GRANT SELECT ON SV_USUAR, SV_PARAM TO varsel_servidor;
GRANT INSERT, UPDATE, DELETE ON GN_NOTAS, GN_NFILE, GN_CONOT TO varsel_servidor;
-- The sessions every server honours, and the keys of the applies already stored.
GRANT SELECT, INSERT, UPDATE, DELETE ON SV_SESIO, SV_APLIC TO varsel_servidor;

-- The companies are a boundary. The server opens every statement's transaction with the
-- code of the session's user in the setting varsel.usuario (set_config(..., true): it
-- ends with the transaction); the policies below let each statement see, and write, only
-- the rows of that user's companies, whatever its text. The roles do not own the tables
-- and have no BYPASSRLS, so the policies hold for them; without a user they see nothing
-- of any company. The client's text cannot change the setting: the server refuses SET,
-- RESET and set_config before anything reaches the database.

-- The companies of the transaction's user. It reads GN_UEMPR with its owner's rights, past
-- that table's own policy; a policy asks it through IN (SELECT ...), which PostgreSQL
-- computes once per statement.
CREATE OR REPLACE FUNCTION varsel_empresas_usuario() RETURNS SETOF smallint
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT cod_empr FROM gn_uempr WHERE upper(cod_usua) = upper(current_setting('varsel.usuario', true))
$$;
REVOKE ALL ON FUNCTION varsel_empresas_usuario() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION varsel_empresas_usuario() TO varsel_lectura, varsel_escritura, varsel_servidor;

DO $$
DECLARE
    -- Every table with a company column, and that column: the digiflags keep the general
    -- defaults under company 0, which every user reads.
    company_tables CONSTANT text[][] := ARRAY[
        ['gn_empre', 'cod_empr'], ['gn_docum', 'cod_empr'], ['gn_conse', 'cod_empr'], ['gn_perco', 'cod_empr'],
        ['nm_escar', 'cod_empr'], ['ac_tipca', 'cod_empr'], ['ac_nivel', 'cod_empr'], ['nm_mdeja', 'cod_empr'],
        ['bi_cargo', 'cod_empr'], ['gn_ccost', 'cod_empr'], ['gn_nivel', 'cod_empr'], ['gn_anive', 'cod_empr'],
        ['bi_emple', 'cod_empr'], ['ac_plant', 'cod_empr'], ['nm_contr', 'cod_empr'], ['nm_encar', 'cod_empr'],
        ['gn_conot', 'cod_empr'], ['gn_digif', 'emp_vari']];
    rule text;
    i int;
BEGIN
    FOR i IN 1 .. array_length(company_tables, 1) LOOP
        rule := format('%I IN (SELECT varsel_empresas_usuario())', company_tables[i][2]);
        IF company_tables[i][1] = 'gn_digif' THEN
            rule := format('%I = 0 OR %s', company_tables[i][2], rule);
        END IF;
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', company_tables[i][1]);
        EXECUTE format('DROP POLICY IF EXISTS empresas_del_usuario ON %I', company_tables[i][1]);
        EXECUTE format('CREATE POLICY empresas_del_usuario ON %I USING (%s) WITH CHECK (%s)',
                       company_tables[i][1], rule, rule);
    END LOOP;
END
$$;

-- Which companies a user may work in is the user's own business.
ALTER TABLE gn_uempr ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS empresas_del_usuario ON gn_uempr;
CREATE POLICY empresas_del_usuario ON gn_uempr
    USING (upper(cod_usua) = upper(current_setting('varsel.usuario', true)));

-- Every user's name and mailbox address is for all to see (the alternate-user list, the
-- recipient of a note's mail); a mailbox password only for its own user. The roles may read
-- every column of GN_USUAR but that one, and find first on their search path (set by the
-- server's connections) a view of the same name that shows the password of the
-- transaction's user alone.
REVOKE SELECT ON GN_USUAR FROM varsel_lectura, varsel_escritura, varsel_servidor;
GRANT SELECT (COD_USUA, NOM_USUA, USU_MBOX) ON GN_USUAR TO varsel_lectura, varsel_escritura, varsel_servidor;
CREATE SCHEMA IF NOT EXISTS varsel_usuario;
REVOKE ALL ON SCHEMA varsel_usuario FROM PUBLIC;
GRANT USAGE ON SCHEMA varsel_usuario TO varsel_lectura, varsel_escritura, varsel_servidor;
CREATE OR REPLACE VIEW varsel_usuario.gn_usuar WITH (security_barrier) AS
    SELECT cod_usua, nom_usua, usu_mbox,
           CAST(CASE WHEN upper(cod_usua) = upper(current_setting('varsel.usuario', true)) THEN pas_mbox END
                AS VARCHAR(120)) AS pas_mbox
      FROM public.gn_usuar;
GRANT SELECT ON varsel_usuario.gn_usuar TO varsel_lectura, varsel_escritura, varsel_servidor;

-- Notes are their author's or everybody's. A note of type "U" is its author's alone, a
-- note of type "G" every user's; a note linked to employees is for the users of their
-- companies: one link to a company of the user shows it, links to other companies only hide
-- it. What a user may see is what he may change or delete, and a change may not take a note
-- out of his sight (another user's generic note made private). Attachments and employee
-- links are their note's. The server stamps author and edit marks from its session; the
-- policies keep the rest for every statement, whatever its text, as for the companies.

-- The notes linked to employees of none of the transaction's user's companies. It reads
-- GN_CONOT past that table's own policy, which shows only the links of the user's
-- companies and so cannot tell "no links" from "links elsewhere only".
CREATE OR REPLACE FUNCTION varsel_notas_ajenas() RETURNS TABLE (forma varchar, numero integer)
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT c.for_nota, c.rmt_nota FROM gn_conot c
     GROUP BY c.for_nota, c.rmt_nota
    HAVING NOT bool_or(c.cod_empr IN (SELECT varsel_empresas_usuario()))
$$;
REVOKE ALL ON FUNCTION varsel_notas_ajenas() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION varsel_notas_ajenas() TO varsel_lectura, varsel_escritura, varsel_servidor;

ALTER TABLE gn_notas ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS notas_del_usuario ON gn_notas;
CREATE POLICY notas_del_usuario ON gn_notas
    USING (coalesce(current_setting('varsel.usuario', true), '') <> ''
           AND (upper(tip_aler) = 'G' OR upper(rtrim(usu_nota)) = upper(current_setting('varsel.usuario', true)))
           AND (for_nota, rmt_nota) NOT IN (SELECT forma, numero FROM varsel_notas_ajenas()))
    WITH CHECK (coalesce(current_setting('varsel.usuario', true), '') <> ''
           AND (upper(tip_aler) = 'G' OR upper(rtrim(usu_nota)) = upper(current_setting('varsel.usuario', true)))
           AND (for_nota, rmt_nota) NOT IN (SELECT forma, numero FROM varsel_notas_ajenas()));

DO $$
DECLARE
    note_tables CONSTANT text[] := ARRAY['gn_nfile', 'gn_conot'];
    rule CONSTANT text := 'EXISTS (SELECT 1 FROM gn_notas n WHERE n.for_nota = %1$I.for_nota AND n.rmt_nota = %1$I.rmt_nota)';
    i int;
BEGIN
    FOR i IN 1 .. array_length(note_tables, 1) LOOP
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', note_tables[i]);
        EXECUTE format('DROP POLICY IF EXISTS de_su_nota ON %I', note_tables[i]);
        -- Restrictive: on GN_CONOT it holds beside the companies' policy, not instead of it.
        EXECUTE format('CREATE POLICY de_su_nota ON %1$I AS RESTRICTIVE USING (%2$s) WITH CHECK (%2$s)',
                       note_tables[i], format(rule, note_tables[i]));
    END LOOP;
END
$$;
-- GN_NFILE had no policy of its own: a restrictive one alone lets nothing through.
DROP POLICY IF EXISTS todas ON gn_nfile;
CREATE POLICY todas ON gn_nfile USING (true) WITH CHECK (true);

-- Note numbers run per form key across users: numbering a new note must see the numbers
-- of the notes the user may not see, and nothing else of them. The server's role alone
-- reads this view, which reads with its owner's rights.
CREATE OR REPLACE VIEW varsel_numeros_nota AS SELECT for_nota, rmt_nota FROM gn_notas;
REVOKE ALL ON varsel_numeros_nota FROM PUBLIC;
GRANT SELECT ON varsel_numeros_nota TO varsel_servidor;
