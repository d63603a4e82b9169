-- The application server's roles, created once per PostgreSQL cluster by an administrator
-- (grants.sql gives them their privileges in each suite database):
--
--   VARSEL_LECTURA_PASSWORD=... VARSEL_ESCRITURA_PASSWORD=... VARSEL_SERVIDOR_PASSWORD=... \
--     psql -v ON_ERROR_STOP=1 -f roles.sql
--
-- The passwords come from the environment, never from a file of the suite; the server
-- finds them in a libpq password file (passfile, PGPASSFILE or ~/.pgpass).
\getenv lectura_password VARSEL_LECTURA_PASSWORD
\getenv escritura_password VARSEL_ESCRITURA_PASSWORD
\getenv servidor_password VARSEL_SERVIDOR_PASSWORD

CREATE ROLE varsel_lectura LOGIN NOINHERIT PASSWORD :'lectura_password';
CREATE ROLE varsel_escritura LOGIN NOINHERIT PASSWORD :'escritura_password';
CREATE ROLE varsel_servidor LOGIN NOINHERIT PASSWORD :'servidor_password';

-- What the server sets for every statement anyway, so that a session opened by hand
-- under these roles is held to it too.
ALTER ROLE varsel_lectura SET default_transaction_read_only = on;
ALTER ROLE varsel_lectura SET statement_timeout = '30s';
ALTER ROLE varsel_escritura SET statement_timeout = '30s';
ALTER ROLE varsel_servidor SET statement_timeout = '30s';
